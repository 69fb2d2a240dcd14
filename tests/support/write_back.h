#pragma once

#include "platform/cp932_codec.h"

#include <string>
#include <string_view>

// Writes decoded text back as the editor does: a line in other codes with the bytes it was
// read with, every other line encoded.
inline std::string WriteBack(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    const Cp932Decoding decoding = DecodeCp932(bytes, text.data());
    text.resize(decoding.length);
    std::string out;
    std::size_t line = 0;
    auto remembered = decoding.linesInOtherCodes.begin();
    for (std::size_t start = 0;; ++line) {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        if (remembered != decoding.linesInOtherCodes.end() && remembered->line == line) {
            out += bytes.substr(remembered->offset, remembered->length);
            ++remembered;
        } else {
            if (EncodeCp932(std::u16string_view(text).substr(start, end - start), out)) return "unencodable";
        }
        if (end == text.size()) break;
        out += "\r\n";
        start = end + 1;
    }
    return out;
}

