#include "text_piece.h"

TextPiece TextPiece::OfBytes(std::uint32_t offset, std::uint32_t length, bool endsLine)
{
    return TextPiece(std::uint64_t{offset} << 32 | std::uint64_t{length} << 2 | (endsLine ? EndsLineBit : 0) | BytesTag);
}

TextPiece TextPiece::OfUnits(std::u16string_view units, bool endsLine)
{
    auto* edited = new EditedUnits{std::u16string(units), endsLine, 1};
    return TextPiece(reinterpret_cast<std::uintptr_t>(edited));
}
