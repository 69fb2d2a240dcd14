/*
 * Converts single characters between CP932 and UTF-32 with iconv, so that tests can compare
 * another codec with it. Each direction keeps one converter open for all its calls.
 */
#include "iconv_oracle.h"

#include <iconv.h>

#include <stdexcept>

namespace {

iconv_t Converter(const char* to, const char* from)
{
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP932");
    return converter;
}

// Converts all of `in`, or gives nothing when iconv refuses any of it.
std::optional<std::string> Convert(iconv_t converter, std::string in)
{
    // Null arguments reset the shared converter, so a conversion that failed before leaves no
    // state behind.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char out[64];
    char* outPointer = out;
    std::size_t outLeft = sizeof out;
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    return std::string(out, sizeof out - outLeft);
}

}  // namespace

std::optional<char32_t> IconvDecodeOne(const std::string& bytes)
{
    // Naming the byte order keeps iconv from writing a byte order mark.
    static const iconv_t decoder = Converter("UTF-32LE", "CP932");
    const auto utf32 = Convert(decoder, bytes);
    // "AB" would give 8 bytes and empty input none; one character gives 4.
    if (!utf32 || utf32->size() != sizeof(char32_t)) return std::nullopt;
    char32_t character;
    utf32->copy(reinterpret_cast<char*>(&character), sizeof character);
    return character;
}

std::optional<std::string> IconvEncode(char32_t character)
{
    static const iconv_t encoder = Converter("CP932", "UTF-32LE");
    return Convert(encoder, std::string(reinterpret_cast<const char*>(&character), sizeof character));
}
