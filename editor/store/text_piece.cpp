#include "text_piece.h"

#include <algorithm>
#include <new>

TextPiece TextPiece::OfBytes(std::uint32_t offset, std::uint32_t length, bool endsLine)
{
    return TextPiece(std::uint64_t{offset} << 32 | std::uint64_t{length} << 2 | (endsLine ? EndsLineBit : 0) | BytesTag);
}

TextPiece TextPiece::OfUnits(std::u16string_view units, bool endsLine)
{
    void* room = ::operator new(sizeof(EditedUnits) + units.size() * sizeof(char16_t));
    auto* edited = new (room) EditedUnits{1, static_cast<std::uint32_t>(units.size()) | (endsLine ? UnitsEndLine : 0)};
    std::copy(units.begin(), units.end(), reinterpret_cast<char16_t*>(edited + 1));
    return TextPiece(reinterpret_cast<std::uintptr_t>(edited));
}
