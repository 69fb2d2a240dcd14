#include "cp932_codec.h"

#include <array>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

struct CharacterCode {
    char16_t character;
    std::uint16_t code;
};

#include "cp932_tables.inc"

constexpr std::size_t PairIndex(unsigned lead, unsigned trail)
{
    return ((lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31) << 8) | trail;
}

bool IsLead(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsLineBreak(char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029; }

constexpr std::uint16_t CrLf = 0x0D0A;  // written as a two-byte code

char16_t MarkOf(unsigned char byte) { return static_cast<char16_t>(FirstByteMark + byte); }

constexpr std::uint32_t OtherCodeFlag = 0x10000;

// What the codec looks up, built once from the generated tables. Pairs hold the character and
// whether the pair is another code than the one chosen for it; codes hold, for every UTF-16
// unit, the bytes to write (above 0xFF: two bytes), 0 for none.
struct Tables {
    std::array<std::uint32_t, 60 * 256> pairs{};
    std::array<std::uint16_t, 0x10000> codes{};

    Tables()
    {
        for (const auto& entry : EncodableCharacters) codes[entry.character] = entry.code;
        for (char16_t unit : {u'\n', u'\r', char16_t{0x2028}, char16_t{0x2029}}) codes[unit] = CrLf;
        for (unsigned byte = 1; byte < 256; ++byte) codes[FirstByteMark + byte] = static_cast<std::uint16_t>(byte);
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLead(lead)) continue;
            for (unsigned trail = 0; trail < 256; ++trail) {
                const char16_t character = PairCharacters[PairIndex(lead, trail)];
                if (character == 0) continue;
                const bool otherCode = codes[character] != lead * 256 + trail;
                pairs[PairIndex(lead, trail)] = character | (otherCode ? OtherCodeFlag : 0);
            }
        }
    }
};

const Tables& CodecTables()
{
    static const Tables tables;
    return tables;
}

Unencodable UnencodableAt(std::u16string_view text, std::size_t index)
{
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (IsLineBreak(text[i])) {
            ++line;
            lineStart = i + 1;
        }
    }
    const char16_t unit = text[index];
    const bool pair = unit >= 0xD800 && unit < 0xDC00 && index + 1 < text.size() && text[index + 1] >= 0xDC00 && text[index + 1] < 0xE000;
    const char32_t character = pair ? 0x10000 + ((unit - 0xD800) << 10) + (text[index + 1] - 0xDC00) : unit;
    // Every unit before it was encodable, so none was half of a surrogate pair.
    return Unencodable{line, index - lineStart + 1, character};
}

// Copies the run of ASCII bytes other than CR and LF at `in` (at least its first byte, which
// must be one) as UTF-16 units, up to 16 at a time; returns the run's length. May write up to
// 16 units, valid or not, which the caller's room of one unit per byte always allows.
std::size_t WidenPlainAscii(const unsigned char* in, std::size_t left, char16_t* out)
{
#ifdef __SSE2__
    std::size_t done = 0;
    while (left - done >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        const __m128i lineBytes = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes, lineBytes)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
        if (stop != 0) return done + static_cast<std::size_t>(__builtin_ctz(stop));
        done += 16;
    }
    if (done != 0) return done;
#endif
    out[0] = in[0];
    return 1;
}

// Writes a run of units that are ASCII other than NUL, CR and LF as bytes, 8 at a time;
// returns how many it wrote (possibly none).
std::size_t NarrowPlainAscii(const char16_t* units, std::size_t left, unsigned char* out)
{
    std::size_t done = 0;
#ifdef __SSE2__
    for (; left - done >= 8; done += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + done));
        const __m128i wide = _mm_and_si128(eight, _mm_set1_epi16(static_cast<short>(0xFF80)));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(eight, _mm_setzero_si128()), _mm_cmpeq_epi16(eight, _mm_set1_epi16('\r'))),
                                             _mm_cmpeq_epi16(eight, _mm_set1_epi16('\n')));
        const __m128i plain = _mm_andnot_si128(special, _mm_cmpeq_epi16(wide, _mm_setzero_si128()));
        if (_mm_movemask_epi8(plain) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done), _mm_packus_epi16(eight, eight));
    }
#endif
    return done;
}

}  // namespace

Cp932Decoding DecodeCp932(std::string_view bytes, char16_t* out)
{
    const auto& pairs = CodecTables().pairs;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    Cp932Decoding decoding{0, {}};
    std::size_t line = 0;
    std::size_t lineStart = 0;
    std::uint32_t lineInOtherCodes = 0;
    const auto endLine = [&](std::size_t end) {
        if (lineInOtherCodes & OtherCodeFlag) decoding.linesInOtherCodes.push_back({line, lineStart, end - lineStart});
        lineInOtherCodes = 0;
        ++line;
    };

    // Branches rather than one table of steps: the next position then does not wait for a load.
    char16_t* const begin = out;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char byte = in[i];
        if (IsLead(byte) && i + 1 < size) {
            const std::uint32_t entry = pairs[PairIndex(byte, in[i + 1])];
            if (entry != 0) {
                *out++ = static_cast<char16_t>(entry);
                lineInOtherCodes |= entry;
            } else {
                *out++ = MarkOf(byte);
                *out++ = MarkOf(in[i + 1]);
            }
            i += 2;
        } else if (byte >= 0x80) {
            const char16_t character = SingleByteCharacters[byte];
            *out++ = character != 0 ? character : MarkOf(byte);  // a lone lead byte at the end too
            i += 1;
        } else if (byte != '\r' && byte != '\n') {
            if (i + 1 < size && in[i + 1] < 0x80) {
                const std::size_t run = WidenPlainAscii(in + i, size - i, out);
                out += run;
                i += run;
            } else {
                *out++ = byte;
                i += 1;
            }
        } else if (byte == '\r' && i + 1 < size && in[i + 1] == '\n') {
            endLine(i);
            *out++ = u'\n';
            i += 2;
            lineStart = i;
        } else {
            *out++ = MarkOf(byte);
            i += 1;
        }
    }
    endLine(size);
    decoding.length = static_cast<std::size_t>(out - begin);
    return decoding;
}

std::u16string DecodeCp932(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    text.resize(DecodeCp932(bytes, text.data()).length);
    return text;
}

std::optional<Unencodable> EncodeCp932(std::u16string_view text, std::string& out)
{
    const auto& codes = CodecTables().codes;
    const std::size_t start = out.size();
    out.resize(start + 2 * text.size() + 1);  // two bytes at most for each unit, and one to spare
    auto* const begin = reinterpret_cast<unsigned char*>(out.data() + start);
    unsigned char* bytes = begin;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0x80 && i + 1 < text.size() && text[i + 1] < 0x80) {
            const std::size_t run = NarrowPlainAscii(text.data() + i, text.size() - i, bytes);
            bytes += run;
            i += run;
            if (i == text.size()) break;
        }
        const std::uint16_t code = codes[text[i]];
        if (code == 0) {
            out.resize(start + static_cast<std::size_t>(bytes - begin));
            return UnencodableAt(text, i);
        }
        // Both bytes are stored every time; a one-byte code's spare byte is overwritten next.
        const bool twoBytes = code > 0xFF;
        bytes[0] = static_cast<unsigned char>(twoBytes ? code >> 8 : code);
        bytes[1] = static_cast<unsigned char>(code);
        bytes += twoBytes ? 2 : 1;
    }
    out.resize(start + static_cast<std::size_t>(bytes - begin));
    return std::nullopt;
}
