/*
 * Makes both kinds of piece, bytes as read packed into one word and edited units in a shared
 * allocation, and measures their written length.
 */
#include "text_piece.h"

#include "cp932/cp932_codec.h"

#include <algorithm>
#include <new>

TextPiece TextPiece::OfBytes(std::uint32_t offset, std::uint32_t length, bool endsLine)
{
    // The length must stay below 2^30 or it spills into the offset; length 3 ending its line gives
    // 12 + 2 + 1 = 15 below.
    return TextPiece(std::uint64_t{offset} << 32 | std::uint64_t{length} << 2 | (endsLine ? EndsLineBit : 0) | BytesTag);
}

std::size_t TextPiece::WrittenLength() const
{
    if (!IsEdited()) return ByteLength();
    std::size_t length = 0;
    for (const char16_t unit : Units()) length += unit < 0x100 || IsByteMark(unit) || (unit >= 0xFF61 && unit < 0xFFA0) ? 1 : 2;
    return length;
}

TextPiece TextPiece::OfUnits(std::u16string_view units, bool endsLine)
{
    void* room = ::operator new(sizeof(EditedUnits) + units.size() * sizeof(char16_t));
    // The count starts at 1 for the piece returned, as the constructor from bits does not call
    // Share().
    auto* edited = new (room) EditedUnits{1, static_cast<std::uint32_t>(units.size()) | (endsLine ? UnitsEndLine : 0)};
    std::copy(units.begin(), units.end(), reinterpret_cast<char16_t*>(edited + 1));
    return TextPiece(reinterpret_cast<std::uintptr_t>(edited));
}
