#include "text_stretch.h"

#include "cp932/cp932_codec.h"

#include <algorithm>
#include <string>

void TextStretch::Visit(const std::function<void(std::u16string_view)>& visit) const
{
    std::u16string decoded;
    for (const auto& part : parts_) {
        if (const auto* run = std::get_if<ByteRun>(&part)) {
            // Runs start and end between whole characters and line ends, so decoding one at a time
            // gives what decoding the pieces would.
            decoded.resize(run->length);
            const std::string_view bytes = std::string_view(*bytes_).substr(run->offset, run->length);
            visit(std::u16string_view(decoded.data(), DecodeCp932(bytes, decoded.data())));
            continue;
        }
        const auto& units = std::get<PieceUnits>(part);
        std::u16string_view shown;
        if (units.piece.IsEdited()) {
            shown = units.piece.Units();
        } else {
            decoded.resize(units.piece.ByteLength());
            const std::string_view bytes = std::string_view(*bytes_).substr(units.piece.Offset(), units.piece.ByteLength());
            shown = std::u16string_view(decoded.data(), DecodeCp932(bytes, decoded.data()));
        }
        const std::size_t to = std::min(units.to, shown.size());
        visit(shown.substr(std::min(units.from, to), to - std::min(units.from, to)));
        if (units.lineBreak) visit(u"\n");
    }
}
