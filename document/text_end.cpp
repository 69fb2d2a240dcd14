#include "text_end.h"

#include "cp932/byte_blocks.h"
#include "cp932/cp932_codec.h"
#include "cp932/lead_bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The last line is decoded this many bytes at a time, however long it is.
constexpr std::size_t DecodedBytes = std::size_t{1} << 16;

}  // namespace

TextEnd EndOfText(std::string_view normalized)
{
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at < normalized.size();) {
        const void* found = std::memchr(normalized.data() + at, '\n', normalized.size() - at);
        if (!found) break;
        const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - normalized.data());
        if (lf > 0 && normalized[lf - 1] == '\r' && BeginsCharacter(normalized, lineStart, lf - 1, DatLeadBytes())) {
            ++line;
            lineStart = lf + 1;
        }
        at = lf + 1;
    }
    // The last line holds no line end, so it is decoded in stretches cut between characters.
    std::size_t units = 0;
    std::vector<char16_t> room(DecodedBytes + 1);
    for (std::size_t start = lineStart; start < normalized.size();) {
        std::size_t end = std::min(start + DecodedBytes, normalized.size());
        if (end < normalized.size() && !BeginsCharacter(normalized, start, end, DatLeadBytes())) ++end;
        units += DecodeCp932(normalized.substr(start, end - start), room.data());
        start = end;
    }
    return {line, units + 1};
}
