#include "cp932_codec.h"

#include "byte_blocks.h"
#include "huge_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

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

bool IsLead(unsigned byte) { return DatLeadBytes().Contains(static_cast<unsigned char>(byte)); }

bool IsLineBreak(char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029; }

constexpr std::uint16_t CrLf = 0x0D0A;  // written as a two-byte code

// A code as its bytes lie in memory: lead byte first.
std::uint16_t InMemoryOrder(std::uint16_t code)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(code > 0xFF ? code >> 8 : code),
                                    static_cast<unsigned char>(code > 0xFF ? code & 0xFF : 0)};
    std::uint16_t ordered;
    std::memcpy(&ordered, bytes, 2);
    return ordered;
}

char16_t MarkOf(unsigned char byte) { return static_cast<char16_t>(FirstByteMark + byte); }

// A decoding step, looked up by a character's first byte and the byte after it: the unit,
// whether the pair is another code than the one chosen for its character, and whether the
// bytes need a closer look (CR, LF, a lead byte with a second byte that makes no character).
constexpr std::uint32_t OtherCodeFlag = 1u << 16;
constexpr std::uint32_t CloserLookFlag = 1u << 17;

// What the codec looks up, built once from the generated tables: a step for every two bytes,
// and for every UTF-16 unit the bytes to write in memory order, the second 0 for a one-byte
// code (no second byte of the code page is 0), and 0 for none.
struct Tables {
    std::array<std::uint32_t, 0x10000> steps{};
    std::array<std::uint16_t, 0x10000> codes{};

    Tables()
    {
        for (const auto& entry : EncodableCharacters) codes[entry.character] = entry.code;
        for (char16_t unit : {u'\n', u'\r', char16_t{0x2028}, char16_t{0x2029}}) codes[unit] = CrLf;
        for (unsigned byte = 1; byte < 256; ++byte) codes[FirstByteMark + byte] = static_cast<std::uint16_t>(byte);

        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                std::uint32_t& step = steps[first << 8 | second];
                if (first == '\r' || first == '\n') {
                    step = CloserLookFlag;
                } else if (first < 0x80) {
                    step = first;
                } else if (!IsLead(first)) {
                    const char16_t character = SingleByteCharacters[first];
                    step = character != 0 ? character : MarkOf(static_cast<unsigned char>(first));
                } else if (const char16_t character = PairCharacters[PairIndex(first, second)]; character != 0) {
                    step = character | (codes[character] != first * 256 + second ? OtherCodeFlag : 0);
                } else {
                    step = CloserLookFlag;
                }
            }
        }
        for (auto& code : codes) code = InMemoryOrder(code);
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

// Copies ASCII bytes [from, to) as UTF-16 units, 16 at a time where reading up to 15 bytes
// past `to` stays before `inEnd` and writing as many units past the copy before `outEnd`;
// units written past the copy are overwritten by what follows. Returns the end of the copy.
char16_t* WidenAscii(const unsigned char* from, const unsigned char* to, char16_t* out, const unsigned char* inEnd,
                     const char16_t* outEnd)
{
#ifdef __SSE2__
    while (from < to && inEnd - from >= 16 && outEnd - out >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
        const std::ptrdiff_t copied = std::min<std::ptrdiff_t>(16, to - from);
        from += copied;
        out += copied;
    }
#else
    (void)inEnd;
    (void)outEnd;
#endif
    return std::copy(from, to, out);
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

// Which lines hold codes that iconv would not choose, with their bytes.
class LineTracker {
public:
    void NoteOtherCode()
    {
        if (linesInOtherCodes_.empty() || linesInOtherCodes_.back().line != line_) linesInOtherCodes_.push_back({line_, lineStart_, 0});
    }

    // The line ends with the CR LF at `end`.
    void EndLine(std::size_t end)
    {
        if (!linesInOtherCodes_.empty() && linesInOtherCodes_.back().line == line_) linesInOtherCodes_.back().length = end - lineStart_;
        ++line_;
        lineStart_ = end + 2;
    }

    std::vector<LineInOtherCodes> Finish(std::size_t size)
    {
        if (!linesInOtherCodes_.empty() && linesInOtherCodes_.back().line == line_) linesInOtherCodes_.back().length = size - lineStart_;
        return std::move(linesInOtherCodes_);
    }

private:
    std::size_t line_ = 0;
    std::size_t lineStart_ = 0;
    std::vector<LineInOtherCodes> linesInOtherCodes_;
};

struct Closer {
    char16_t* out;
    std::size_t taken;  // bytes
};

// Decodes the character at `i` that needs a closer look: a CR LF line break, or marks for a
// lone CR or LF, a lone lead byte at the end, or a pair that makes no character.
Closer DecodeCloser(const unsigned char* in, std::size_t i, std::size_t size, char16_t* out, LineTracker& lines)
{
    const bool hasNext = i + 1 < size;
    if (in[i] == '\r' && hasNext && in[i + 1] == '\n') {
        lines.EndLine(i);
        *out++ = u'\n';
        return {out, 2};
    }
    *out++ = MarkOf(in[i]);
    if (in[i] == '\r' || in[i] == '\n' || !hasNext) return {out, 1};
    *out++ = MarkOf(in[i + 1]);  // a mark for each byte
    return {out, 2};
}

}  // namespace

Cp932Decoding DecodeCp932(std::string_view bytes, char16_t* out)
{
    const auto& steps = CodecTables().steps;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    char16_t* const begin = out;
    const char16_t* const outEnd = out + size;
    LineTracker lines;  // apart from the hot loop's locals, which then stay in registers

    // Whole blocks with a byte after them, so that every character starting in a block can
    // look at its second byte. The masks tell where characters start; no step waits for the
    // one before.
    const BlockScanner scanner(DatLeadBytes());
    std::uint64_t secondCarry = 0;
    std::uint64_t lfTaken = 0;  // the next block starts with the LF of a CR LF already decoded
    std::size_t block = 0;
    for (; block + BlockSize < size; block += BlockSize) {
        const BlockMasks masks = scanner.MasksOf(bytes.data() + block, BlockSize);
        const std::uint64_t second = SecondBytes(masks.lead, secondCarry);
        std::uint64_t starts = ~(second | lfTaken);
        lfTaken = 0;
        if (masks.high == 0) {  // ASCII: every byte a character of its own, but for line ends
            std::size_t copied = block + (~starts & 1);
            for (std::uint64_t lineBytes = masks.cr | masks.lf; lineBytes != 0; lineBytes &= lineBytes - 1) {
                const std::size_t i = block + static_cast<std::size_t>(__builtin_ctzll(lineBytes));
                if (i < copied) continue;  // the LF of a CR LF pair, or a byte the last block took
                out = WidenAscii(in + copied, in + i, out, in + size, outEnd);
                const Closer closer = DecodeCloser(in, i, size, out, lines);
                out = closer.out;
                copied = i + closer.taken;
            }
            out = WidenAscii(in + copied, in + std::max(copied, block + BlockSize), out, in + size, outEnd);
            lfTaken = copied > block + BlockSize ? 1 : 0;
            continue;
        }
        for (; starts != 0; starts &= starts - 1) {
            const int offset = __builtin_ctzll(starts);
            const std::size_t i = block + static_cast<std::size_t>(offset);
            const std::uint32_t step = steps[in[i] << 8 | in[i + 1]];
            if (!(step & (CloserLookFlag | OtherCodeFlag))) {
                *out++ = static_cast<char16_t>(step);
                continue;
            }
            if (step & OtherCodeFlag) {
                *out++ = static_cast<char16_t>(step);
                lines.NoteOtherCode();
                continue;
            }
            const Closer closer = DecodeCloser(in, i, size, out, lines);
            out = closer.out;
            if (closer.taken == 2 && in[i] == '\r') {
                if (offset == BlockSize - 1)
                    lfTaken = 1;
                else
                    starts &= ~(std::uint64_t{1} << (offset + 1));
            }
        }
    }

    // The rest, byte by byte.
    for (std::size_t i = block + secondCarry + lfTaken; i < size;) {
        const bool last = i + 1 == size;
        const std::uint32_t step = steps[in[i] << 8 | (last ? 0 : in[i + 1])];
        if ((step & CloserLookFlag) || (last && IsLead(in[i]))) {
            const Closer closer = DecodeCloser(in, i, size, out, lines);
            out = closer.out;
            i += closer.taken;
            continue;
        }
        *out++ = static_cast<char16_t>(step);
        if (step & OtherCodeFlag) lines.NoteOtherCode();
        i += IsLead(in[i]) ? 2 : 1;
    }
    return {static_cast<std::size_t>(out - begin), lines.Finish(size)};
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
    // Room for two bytes a unit, growing by doubling, as a text encoded line by line appends.
    if (const std::size_t needed = out.size() + 2 * text.size(); out.capacity() < needed) {
        std::string larger = StringWithRoom(std::max(needed, 2 * out.capacity()));
        larger.append(out);
        out.swap(larger);
    }
    // Encoded into a small buffer that stays in the cache and appended from there, so that
    // the text's room is written once and never cleared first.
    constexpr std::size_t PieceUnits = 4096;
    unsigned char piece[2 * PieceUnits + 1];  // two bytes at most for each unit, and one to spare
    for (std::size_t pieceStart = 0; pieceStart < text.size(); pieceStart += PieceUnits) {
        const std::u16string_view units = text.substr(pieceStart, PieceUnits);
        unsigned char* bytes = piece;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i] < 0x80 && i + 1 < units.size() && units[i + 1] < 0x80) {
                const std::size_t run = NarrowPlainAscii(units.data() + i, units.size() - i, bytes);
                bytes += run;
                i += run;
                if (i == units.size()) break;
            }
            const std::uint16_t code = codes[units[i]];
            if (code == 0) {
                out.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(bytes - piece));
                return UnencodableAt(text, pieceStart + i);
            }
            // Both bytes are stored every time; a one-byte code's spare byte is overwritten next.
            std::memcpy(bytes, &code, 2);
            bytes += (code >> 8) != 0 ? 2 : 1;
        }
        out.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(bytes - piece));
    }
    return std::nullopt;
}
