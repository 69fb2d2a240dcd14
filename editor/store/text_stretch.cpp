#include "text_stretch.h"

#include "cp932/cp932_codec.h"

#include <string>

void TextStretch::Visit(const std::function<void(std::u16string_view)>& visit) const
{
    visit(head_);
    std::u16string decoded;
    for (const auto& part : middle_) {
        if (const auto* piece = std::get_if<TextPiece>(&part)) {
            visit(piece->Units());
            if (piece->EndsLine()) visit(u"\n");
            continue;
        }
        // Runs start and end between whole characters and line ends, so decoding one at a time gives
        // what decoding their pieces would.
        const auto& run = std::get<ByteRun>(part);
        decoded.resize(run.length);
        const std::string_view bytes = std::string_view(*bytes_).substr(run.offset, run.length);
        visit(std::u16string_view(decoded.data(), DecodeCp932(bytes, decoded.data())));
    }
    visit(tail_);
}
