#include "cp932_codec.h"

#include "byte_blocks.h"
#include "byte_pairs.h"
#include "surrogates.h"
#include "os/fresh_room.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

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

bool IsLead(unsigned byte)
{
    return DatLeadBytes().Contains(static_cast<unsigned char>(byte));
}

bool IsLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029;
}

constexpr std::uint16_t CrLf = 0x0D0A;  // written as a two-byte code

// A code as its bytes lie in memory: lead byte first.
std::uint16_t InMemoryOrder(std::uint16_t code)
{
    const unsigned char bytes[2]
        = {static_cast<unsigned char>(code > 0xFF ? code >> 8 : code), static_cast<unsigned char>(code > 0xFF ? code & 0xFF : 0)};
    std::uint16_t ordered;
    std::memcpy(&ordered, bytes, 2);
    return ordered;
}

char16_t MarkOf(unsigned char byte)
{
    return static_cast<char16_t>(FirstByteMark + byte);
}

// What the codec looks up, built once from the generated tables.
//
// Decoding: the unit of the character that starts with a byte, by that byte and the byte after
// it; a CR with an LF after it is the line break. A unit of 0 asks for a closer look: NUL, a
// lone CR or LF, and a pair that makes no character.
//
// Encoding: for every UTF-16 unit the bytes to write in memory order, the second 0 for a
// one-byte code (no second byte of the code page is 0), and 0 for none.
struct Tables {
    std::array<char16_t, 0x10000> units{};
    std::array<std::uint16_t, 0x10000> codes{};

    Tables()
    {
        for (const auto& entry : EncodableCharacters) codes[entry.character] = entry.code;
        for (char16_t unit : {u'\n', u'\r', char16_t{0x2028}, char16_t{0x2029}}) codes[unit] = CrLf;
        for (unsigned byte = 1; byte < 256; ++byte) codes[FirstByteMark + byte] = static_cast<std::uint16_t>(byte);

        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                char16_t& unit = units[KeyOf(first, second)];
                if (IsLead(first)) {
                    const char16_t character = PairCharacters[PairIndex(first, second)];
                    if (character != 0) unit = character;
                } else if (first >= 0x80) {
                    const char16_t character = SingleByteCharacters[first];
                    unit = character != 0 ? character : MarkOf(static_cast<unsigned char>(first));
                } else if (first != '\r' && first != '\n') {
                    unit = static_cast<char16_t>(first);
                }
            }
        }
        units[KeyOf('\r', '\n')] = u'\n';  // the CR of a CR LF pair; its LF is then passed over
        for (auto& code : codes) code = InMemoryOrder(code);
    }

    // The unit of the character that starts with `first`; 0 for a closer look.
    char16_t UnitOf(unsigned first, unsigned next) const { return units[KeyOf(first, next)]; }

    // The same for the character at `at`, which has a byte after it.
    char16_t UnitAt(const unsigned char* at) const { return units[KeyAt(at)]; }

    // The same for a character's first two bytes as one 16-bit read takes them.
    char16_t UnitOfPair(std::uint16_t pair) const { return units[pair]; }

    // The unit that the code written for `unit` reads as on its own; 0 for none.
    char16_t ReadingOf(char16_t unit) const { return codes[unit] == 0 ? 0 : UnitOfPair(codes[unit]); }

private:
    // Units are placed by their two bytes as one 16-bit read takes them, so that the hot loop
    // looks up straight from the read.
    static std::uint16_t KeyAt(const unsigned char* at)
    {
        std::uint16_t key;
        std::memcpy(&key, at, 2);
        return key;
    }

    static std::uint16_t KeyOf(unsigned first, unsigned second)
    {
        const unsigned char bytes[2] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
        return KeyAt(bytes);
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
    const bool pair = SplitsSurrogatePair(text, index + 1);
    const char32_t character = pair ? 0x10000 + ((unit - 0xD800) << 10) + (text[index + 1] - 0xDC00) : unit;
    // Every unit before it was encodable, so none was half of a surrogate pair.
    return Unencodable{line, index - lineStart + 1, character};
}

struct Closer {
    char16_t* out;
    std::size_t taken;  // bytes
};

// Decodes the character at `i` that needs a closer look: NUL, or marks for a lone CR or LF, a
// lone lead byte at the end, or a pair that makes no character.
Closer DecodeCloser(const unsigned char* in, std::size_t i, std::size_t size, char16_t* out)
{
    const bool hasNext = i + 1 < size;
    if (in[i] == 0) {
        *out++ = 0;
        return {out, 1};
    }
    *out++ = MarkOf(in[i]);
    if (in[i] == '\r' || in[i] == '\n' || !hasNext) return {out, 1};
    *out++ = MarkOf(in[i + 1]);  // a mark for each byte
    return {out, 2};
}

// Finds where the characters of whole blocks start from the blocks' masks, with what is
// carried from one block to the next.
struct StartFinder {
    const unsigned char* in;
    std::uint64_t* starts;
    ScanCarry carry;

    [[gnu::always_inline]] void operator()(std::ptrdiff_t n, const BlockMasks& masks)
    {
        const BlockLineEnds ends = LineEndsOf(masks, in[(n + 1) * BlockSize] == '\n', carry);
        // The LF of a CR LF pair is passed over: the pair's CR decodes to the line break.
        starts[n] = ~(ends.second | ends.pairLfs);
    }
};

constexpr std::size_t PieceBlocks = 256;
static_assert(PieceBlocks <= MaximumPairBlocks);

// Where the characters of a piece of whole blocks start, and what goes on to the next piece.
struct PieceStarts {
    std::uint64_t starts[PieceBlocks];
    ScanCarry carry;

    // `blocks` whole blocks from `in`, each with a byte after it.
    void Scan(const unsigned char* in, std::size_t blocks)
    {
        const StartFinder found = ForEachBlock(
            DatLeadBytes(), reinterpret_cast<const char*>(in), static_cast<std::ptrdiff_t>(blocks), StartFinder{in, starts, carry});
        carry = found.carry;
    }
};

// Decodes the characters that start in a piece, all in one loop, whose end is then guessed
// right. Returns the end of what it wrote, or nothing when a character needs a closer look.
char16_t* DecodeStarts(const Tables& tables, const unsigned char* in, const PieceStarts& piece, std::size_t blocks, char16_t* out)
{
    std::uint16_t pairs[PieceBlocks * BlockSize + PairsSlack];
    const std::size_t count = GatherBytePairs(reinterpret_cast<const char*>(in), piece.starts, blocks, pairs);
    std::uint32_t zeroSeen = 0;  // unit - 1 sets bit 31 only for a unit of 0
    for (std::size_t k = 0; k < count; ++k) {
        const char16_t unit = tables.UnitOfPair(pairs[k]);
        out[k] = unit;
        zeroSeen |= unit - 1u;
    }
    return zeroSeen >> 31 != 0 ? nullptr : out + count;
}

// Decodes a scanned piece of `blocks` whole blocks from `first` into `out`, and returns the end
// of what it wrote. `out` needs room for a unit for each byte from `first` to the text's end.
char16_t* DecodePiece(const Tables& tables, const unsigned char* in, std::size_t size, std::size_t first, const PieceStarts& piece,
    std::size_t blocks, char16_t* out)
{
    if (char16_t* const end = DecodeStarts(tables, in + first, piece, blocks, out); end != nullptr) return end;
    // A character needs a closer look: the piece again, a character at a time.
    for (std::size_t n = 0; n < blocks; ++n) {
        const std::size_t block = first + n * BlockSize;
        for (std::uint64_t starts = piece.starts[n]; starts != 0; starts &= starts - 1) {
            const auto offset = static_cast<unsigned>(__builtin_ctzll(starts));
            const std::size_t i = block + offset;
            if (const char16_t unit = tables.UnitAt(in + i); unit != 0) {
                *out++ = unit;
                continue;
            }
            out = DecodeCloser(in, i, size, out).out;
        }
    }
    return out;
}

}  // namespace

std::size_t DecodeCp932(std::string_view bytes, char16_t* out)
{
    const Tables& tables = CodecTables();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    char16_t* const begin = out;

    // Whole blocks with a byte after them, so that every character starting in a block can
    // look at its second byte. The masks tell where characters start, so no step waits for
    // the one before. The text is taken a piece of blocks at a time, which then stays in the
    // cache: first where its characters start, then their units.
    const std::size_t wholeBlocks = size == 0 ? 0 : (size - 1) / BlockSize;
    PieceStarts piece;
    for (std::size_t pieceStart = 0; pieceStart < wholeBlocks; pieceStart += PieceBlocks) {
        const std::size_t pieceBlocks = std::min(PieceBlocks, wholeBlocks - pieceStart);
        const std::size_t first = pieceStart * BlockSize;
        piece.Scan(in + first, pieceBlocks);
        out = DecodePiece(tables, in, size, first, piece, pieceBlocks, out);
    }

    // The rest, a character at a time.
    std::size_t i = wholeBlocks * BlockSize + piece.carry.secondByte;
    if (piece.carry.crLineEnd != 0 && i < size && in[i] == '\n') ++i;
    while (i < size) {
        if (const char16_t unit = tables.UnitOf(in[i], i + 1 < size ? in[i + 1] : 0); unit != 0) {
            *out++ = unit;
            i += in[i] == '\r' || IsLead(in[i]) ? 2 : 1;
            continue;
        }
        const Closer closer = DecodeCloser(in, i, size, out);
        out = closer.out;
        i += closer.taken;
    }
    return static_cast<std::size_t>(out - begin);
}

std::u16string DecodeCp932(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    text.resize(DecodeCp932(bytes, text.data()));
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
    // A piece of units at a time, encoded into a small buffer that stays in the cache and
    // appended from there, so that the text's room is written once and never cleared first.
    constexpr std::size_t PieceUnits = 4096;
    char piece[2 * PieceUnits];
    for (std::size_t pieceStart = 0; pieceStart < text.size(); pieceStart += PieceUnits) {
        const std::u16string_view units = text.substr(pieceStart, PieceUnits);
        char* bytes = piece;
        std::uint32_t missing = 0;  // code - 1 sets bit 31 only for a code of 0
        for (const char16_t unit : units) {
            const std::uint16_t code = codes[unit];
            missing |= code - 1u;
            bytes = WritePair(code, bytes);
        }
        if (missing >> 31 != 0) {
            const auto none = std::find_if(units.begin(), units.end(), [&](char16_t unit) { return codes[unit] == 0; });
            return UnencodableAt(text, pieceStart + static_cast<std::size_t>(none - units.begin()));
        }
        out.append(piece, static_cast<std::size_t>(bytes - piece));
    }
    return std::nullopt;
}

std::u16string ReadBackCp932(std::u16string_view text)
{
    const Tables& tables = CodecTables();
    std::u16string reading(text);
    for (char16_t& unit : reading) {
        if (IsByteMark(unit)) continue;
        if (const char16_t read = tables.ReadingOf(unit); read != 0) unit = read;
    }
    return reading;
}
