#include "cp932_codec.h"

#include "byte_blocks.h"
#include "byte_pairs.h"
#include "surrogates.h"
#include "os/fresh_room.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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
    // A bit for each lead and trail, as lead * 256 + trail, set where the pair is a character:
    // small enough to stay in the first-level cache while a text is counted.
    std::array<std::uint64_t, 0x10000 / 64> pairIsCharacter{};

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
                    const unsigned pair = first << 8 | second;
                    if (character != 0) pairIsCharacter[pair / 64] |= std::uint64_t{1} << (pair % 64);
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

    unsigned PairIsCharacter(unsigned lead, unsigned trail) const
    {
        const unsigned pair = lead << 8 | trail;
        return static_cast<unsigned>(pairIsCharacter[pair / 64] >> (pair % 64)) & 1;
    }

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

namespace {

// Pairs that may make no character, as products of sets of nibbles (of the lead byte, high and
// low, and of the trail byte): every pair that makes none is in one of them, and few of the
// characters Japanese text uses most, so that only these pairs are looked up one by one. The
// test of every pair against decoding checks that none is missed.
struct NibbleSets {
    std::uint16_t leadHigh;
    std::uint16_t leadLow;
    std::uint16_t trailHigh;
    std::uint16_t trailLow;
};

constexpr std::uint16_t Nibbles(std::initializer_list<unsigned> nibbles)
{
    std::uint16_t set = 0;
    for (const unsigned nibble : nibbles) set = static_cast<std::uint16_t>(set | 1u << nibble);
    return set;
}

constexpr std::uint16_t AnyNibble = 0xFFFF;
constexpr std::uint16_t LeadHighs = Nibbles({8, 9, 0xE, 0xF});

constexpr NibbleSets MaybeNoCharacter[8] = {
    {LeadHighs, AnyNibble, Nibbles({0, 1, 2, 3}), AnyNibble},  // trails below 40
    {LeadHighs, AnyNibble, Nibbles({7, 0xF}), Nibbles({0xD, 0xE, 0xF})},  // 7F, FD-FF
    {Nibbles({8}), Nibbles({4, 5, 6, 7}), AnyNibble, AnyNibble},  // rows 84-87
    {Nibbles({0xE, 0xF}), Nibbles({0xA, 0xB, 0xC, 0xD, 0xE, 0xF}), AnyNibble, AnyNibble},  // EA-EF, FA-FC
    {Nibbles({8}), Nibbles({1}), Nibbles({0xA, 0xB, 0xC, 0xD, 0xE, 0xF}), AnyNibble},  // 81AD-81FC
    {Nibbles({8}), Nibbles({2, 8}), Nibbles({4, 5, 6, 7, 8, 9, 0xF}), AnyNibble},  // gaps of rows 82 and 88
    {Nibbles({8}), Nibbles({3}), Nibbles({9, 0xB, 0xD, 0xE, 0xF}), AnyNibble},  // gaps of row 83
    {Nibbles({9}), Nibbles({8}), Nibbles({7, 8, 9}), AnyNibble},  // 9873-989E
};

// For each nibble, a bit for each set above that holds it.
using NibbleTable = std::array<std::uint8_t, 16>;

constexpr NibbleTable TableOf(std::uint16_t NibbleSets::*part)
{
    NibbleTable table{};
    for (unsigned nibble = 0; nibble < 16; ++nibble)
        for (unsigned set = 0; set < 8; ++set)
            if ((MaybeNoCharacter[set].*part >> nibble & 1) != 0) table[nibble] = static_cast<std::uint8_t>(table[nibble] | 1u << set);
    return table;
}

constexpr NibbleTable LeadHighTable = TableOf(&NibbleSets::leadHigh);
constexpr NibbleTable LeadLowTable = TableOf(&NibbleSets::leadLow);
constexpr NibbleTable TrailHighTable = TableOf(&NibbleSets::trailHigh);
constexpr NibbleTable TrailLowTable = TableOf(&NibbleSets::trailLow);

// Counts, over whole blocks, the pairs that make a character (at their second bytes, whose lead
// byte is the byte before, in this block or the last) and the CR LF pairs. The pairs not among
// `suspects` make a character; those among them are looked up.
struct LengthCounter {
    const Tables* tables;
    const unsigned char* in;
    ScanCarry carry;
    std::size_t characterPairs = 0;
    std::size_t crLfs = 0;

    [[gnu::always_inline]] void Count(std::size_t n, const BlockMasks& masks, std::uint64_t suspects)
    {
        const BlockLineEnds ends = LineEndsOf(masks, in[(n + 1) * BlockSize] == '\n', carry);
        crLfs += static_cast<std::size_t>(__builtin_popcountll(ends.pairLfs));
        characterPairs += static_cast<std::size_t>(__builtin_popcountll(ends.second & ~suspects));
        const unsigned char* block = in + n * BlockSize;
        for (std::uint64_t second = ends.second & suspects; second != 0; second &= second - 1) {
            const auto at = static_cast<std::ptrdiff_t>(__builtin_ctzll(second));
            characterPairs += tables->PairIsCharacter(block[at - 1], block[at]);
        }
    }
};

#ifdef __x86_64__
__attribute__((target("avx2"))) __m256i Broadcast(const NibbleTable& table)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// The bytes of a block (not the text's first) that, as the second byte of a pair, may make none.
struct Avx2Suspects {
    __m256i leadHigh;
    __m256i leadLow;
    __m256i trailHigh;
    __m256i trailLow;

    __attribute__((target("avx2"))) Avx2Suspects()
        : leadHigh(Broadcast(LeadHighTable)), leadLow(Broadcast(LeadLowTable)), trailHigh(Broadcast(TrailHighTable)),
          trailLow(Broadcast(TrailLowTable))
    {
    }

    __attribute__((target("avx2"))) std::uint64_t Of(const unsigned char* block) const
    {
        const __m256i low = _mm256_set1_epi8(0x0F);
        std::uint64_t suspects = 0;
        for (int part = 0; part < 2; ++part) {
            const __m256i trail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part));
            const __m256i lead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part - 1));
            const __m256i leads = _mm256_and_si256(_mm256_shuffle_epi8(leadHigh, _mm256_and_si256(_mm256_srli_epi16(lead, 4), low)),
                _mm256_shuffle_epi8(leadLow, _mm256_and_si256(lead, low)));
            const __m256i trails = _mm256_and_si256(_mm256_shuffle_epi8(trailHigh, _mm256_and_si256(_mm256_srli_epi16(trail, 4), low)),
                _mm256_shuffle_epi8(trailLow, _mm256_and_si256(trail, low)));
            const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(leads, trails), _mm256_setzero_si256());
            suspects |= std::uint64_t{static_cast<std::uint32_t>(~_mm256_movemask_epi8(none))} << (32 * part);
        }
        return suspects;
    }
};

__attribute__((target("avx2"))) LengthCounter CountBlocksAvx2(LengthCounter counter, std::size_t blocks)
{
    const Avx2BlockScanner scanner(DatLeadBytes());
    const Avx2Suspects suspects;
    for (std::size_t n = 0; n < blocks; ++n) {
        const unsigned char* block = counter.in + n * BlockSize;
        counter.Count(n, scanner.MasksOf(reinterpret_cast<const char*>(block)), n == 0 ? ~std::uint64_t{0} : suspects.Of(block));
    }
    return counter;
}
#endif

// Without AVX2's byte shuffles every pair is looked up.
LengthCounter CountBlocks(LengthCounter counter, std::size_t blocks)
{
#ifdef __x86_64__
    if (HasAvx2()) return CountBlocksAvx2(counter, blocks);
#endif
    const BlockScanner scanner(DatLeadBytes());
    for (std::size_t n = 0; n < blocks; ++n)
        counter.Count(n, scanner.MasksOf(reinterpret_cast<const char*>(counter.in + n * BlockSize)), ~std::uint64_t{0});
    return counter;
}

}  // namespace

std::size_t DecodedLength(std::string_view bytes)
{
    const Tables& tables = CodecTables();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Whole blocks with a byte after them, as decoding takes them; the rest a character at a time.
    const std::size_t wholeBlocks = size == 0 ? 0 : (size - 1) / BlockSize;
    const LengthCounter counted = CountBlocks(LengthCounter{&tables, in, {}}, wholeBlocks);
    std::size_t merged = counted.characterPairs + counted.crLfs;  // two bytes that show as one unit
    std::size_t i = wholeBlocks * BlockSize;
    if (counted.carry.secondByte != 0) {  // the last block's last byte led a pair
        merged += tables.PairIsCharacter(in[i - 1], in[i]);
        ++i;
    }
    if (counted.carry.crLineEnd != 0 && i < size && in[i] == '\n') {
        ++merged;
        ++i;
    }
    while (i < size) {
        if (IsLead(in[i]) && i + 1 < size) {
            merged += tables.PairIsCharacter(in[i], in[i + 1]);
            i += 2;
        } else if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n') {
            ++merged;
            i += 2;
        } else {
            ++i;
        }
    }
    return size - merged;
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
