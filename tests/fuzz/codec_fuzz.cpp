// The Shift_JIS codec: a decoded text, written back, reads as itself, and the only line breaks
// decoded are the input's CR LF pairs.
#include "fuzz_check.h"
#include "cp932/cp932_codec.h"

#include "cp932/lead_bytes.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// The CR LF pairs of the input, stepping a lead byte and the byte after it as one character.
std::size_t LineBreaks(std::string_view bytes)
{
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (DatLeadBytes().Contains(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()) {
            i += 2;
        } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++breaks;
            i += 2;
        } else {
            i += 1;
        }
    }
    return breaks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (std::memchr(data, 0, size)) return 0;  // a text never holds NUL
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Exactly the room the decoder may use, so that a write past it is caught.
    const auto text = std::make_unique<char16_t[]>(size);
    const std::size_t length = DecodeCp932(bytes, text.get());
    Require(length <= size, "no more units than bytes");
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < length; ++i) breaks += text[i] == u'\n';
    Require(breaks == LineBreaks(bytes), "line breaks are the CR LF pairs");

    const std::u16string_view decoded(text.get(), length);
    std::string written;
    Require(!EncodeCp932(decoded, written), "every decoded text can be written");
    Require(DecodeCp932(written) == decoded, "written back, the text reads as itself");
    return 0;
}
