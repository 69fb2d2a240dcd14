#include "normalize_line_breaks.h"

#include "platform/byte_blocks.h"
#include "platform/fresh_room.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A text is worked through in pieces small enough to stay in the cache while they are written.
constexpr std::ptrdiff_t PieceBlocks = 256;
constexpr std::size_t PieceSize = PieceBlocks * BlockSize;

[[gnu::always_inline]] inline bool NextStartsWithLf(const char* block, const char* end) { return end - block > BlockSize && block[BlockSize] == '\n'; }

// Counts the lone line ends of whole blocks.
struct LoneLineEndCounter {
    const char* blocks;
    const char* end;  // of the text
    ScanCarry carry;
    std::size_t count = 0;

    [[gnu::always_inline]] void operator()(std::ptrdiff_t i, const BlockMasks& masks)
    {
        const char* const block = blocks + i * BlockSize;
        count += static_cast<std::size_t>(__builtin_popcountll(LineEndsOf(masks, NextStartsWithLf(block, end), carry).lone));
    }
};

// Copies a whole block of bytes.
[[gnu::always_inline]] inline void CopyBlock(const char* from, char* to)
{
#ifdef __x86_64__
    for (int part = 0; part < 4; ++part)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * part), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * part)));
#else
    std::memcpy(to, from, BlockSize);
#endif
}

// Copies whole blocks as it scans them, with their lone line ends made CR LF one by one: the
// block as it is, then after each line end made CR LF the bytes that follow it, one further
// on. Every copy is of a whole block and ends past the bytes it has to place, so it reads up to
// two blocks from a block's start and writes up to a block past the end it comes to. Suits
// pieces with no line end to change, as most are in a text that is CR LF already: the loop is
// then never entered, which the processor foresees.
struct NormalizingWriter {
    const char* blocks;
    const char* end;  // of the text
    ScanCarry carry;
    char* out;

    [[gnu::always_inline]] void operator()(std::ptrdiff_t i, const BlockMasks& masks)
    {
        const char* const in = blocks + i * BlockSize;
        CopyBlock(in, out);
        std::ptrdiff_t inserted = 0;
        for (std::uint64_t marks = LineEndsOf(masks, NextStartsWithLf(in, end), carry).lone; marks != 0; marks &= marks - 1) {
            const std::ptrdiff_t at = __builtin_ctzll(marks);
            out[at + inserted] = '\r';
            out[at + inserted + 1] = '\n';
            ++inserted;
            CopyBlock(in + at + 1, out + at + inserted + 1);
        }
        out += BlockSize + inserted;
    }
};

// For pieces with many line ends to change, where how many a block has cannot be foreseen: the
// writer above would guess wrong for about every other block. This one copies each block as it
// scans it to where the block's first byte belongs once the line ends before it are CR LF, and
// only notes the block's own line ends, without a branch: the first two always, past the count
// where there are fewer. MakeLineBreaks then makes them CR LF.
struct BlockPlacer {
    static constexpr std::uint64_t TopBit = std::uint64_t{1} << 63;

    const char* blocks;
    const char* end;  // of the text
    ScanCarry carry;
    char* out;
    std::uint16_t* lineEnds;  // offsets from `blocks`, with room for two more than there are
    std::size_t count = 0;

    [[gnu::always_inline]] void operator()(std::ptrdiff_t i, const BlockMasks& masks)
    {
        const char* const in = blocks + i * BlockSize;
        CopyBlock(in, out);
        std::uint64_t lone = LineEndsOf(masks, NextStartsWithLf(in, end), carry).lone;
        const int found = std::popcount(lone);
        const auto offset = static_cast<std::uint16_t>(i * BlockSize);
        // The top bit set spares the count of trailing zeros a branch where no line end is left.
        lineEnds[count] = static_cast<std::uint16_t>(offset + __builtin_ctzll(lone | TopBit));
        lone &= lone - 1;
        lineEnds[count + 1] = static_cast<std::uint16_t>(offset + __builtin_ctzll(lone | TopBit));
        if (found > 2) [[unlikely]] {
            std::size_t next = count + 2;
            for (lone &= lone - 1; lone != 0; lone &= lone - 1) lineEnds[next++] = static_cast<std::uint16_t>(offset + __builtin_ctzll(lone));
        }
        count += static_cast<std::size_t>(found);
        out += BlockSize + found;
    }
};

// Makes the noted line ends of blocks placed at `out` CR LF, each followed by the block of
// bytes after it, one further on. A line end's copy reaches past all that its block holds after
// it; where the block holds another line end, that one's copy comes later and reaches further.
// So every byte ends up in its place. Reads and writes no further than the writer above.
void MakeLineBreaks(const char* blocks, char* out, const std::uint16_t* lineEnds, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        char* const lineEnd = out + lineEnds[i] + i;
        std::memcpy(lineEnd, "\r\n", 2);
        CopyBlock(blocks + lineEnds[i] + 1, lineEnd + 2);
    }
}

struct Normalized {
    char* end;
    ScanCarry carry;
    bool changed;  // a line end was made CR LF
};

// Writes at most a piece of blocks with their lone line ends made CR LF, where the scan carries
// `carry` in, in the way that suits a piece like the one before: `changing` says whether that
// one had line ends to change. Pieces of a text tend to be alike.
Normalized WriteNormalized(const char* blocks, std::ptrdiff_t count, const char* end, ScanCarry carry, bool changing, const LeadByteSet& leadBytes, char* out)
{
    if (!changing) {
        const NormalizingWriter writer = ForEachBlock(leadBytes, blocks, count, NormalizingWriter{blocks, end, carry, out});
        return {writer.out, writer.carry, writer.out != out + count * BlockSize};
    }
    std::uint16_t lineEnds[PieceSize + 2];
    const BlockPlacer placer = ForEachBlock(leadBytes, blocks, count, BlockPlacer{blocks, end, carry, out, lineEnds});
    MakeLineBreaks(blocks, out, lineEnds, placer.count);
    return {placer.out, placer.carry, placer.count != 0};
}

// Appends the text from `from` on normalised, where the scan carries `carry` in.
void AppendNormalized(std::string_view text, std::size_t from, ScanCarry carry, const LeadByteSet& leadBytes, std::string& normalized)
{
    const char* const end = text.data() + text.size();
    // Blocks with two blocks of text from their start, a piece at a time, each written to room
    // for its most that was cleared shortly before, so that it is in the cache when written.
    const std::size_t writable = text.size() < 2 * BlockSize ? 0 : (text.size() - 2 * BlockSize) / BlockSize + 1;
    std::size_t length = normalized.size();
    bool changing = false;
    for (std::size_t block = from / BlockSize; block < writable;) {
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>(PieceBlocks, static_cast<std::ptrdiff_t>(writable - block));
        // Only grown until the end, so that each byte of the room is cleared once.
        normalized.resize(std::max(normalized.size(), length + 2 * static_cast<std::size_t>(blocks) * BlockSize + BlockSize));
        const char* const first = text.data() + block * BlockSize;
        const Normalized written = WriteNormalized(first, blocks, end, carry, changing, leadBytes, normalized.data() + length);
        length = static_cast<std::size_t>(written.end - normalized.data());
        carry = written.carry;
        changing = written.changed;
        block += static_cast<std::size_t>(blocks);
        from = block * BlockSize;
    }
    normalized.resize(length);
    // The last bytes, fewer than three blocks, written the same way from a copy filled up
    // with NULs, which are no line ends, so that the writer's reads stay within it.
    if (from == text.size()) return;
    const std::size_t rest = text.size() - from;
    const std::ptrdiff_t blocks = static_cast<std::ptrdiff_t>((rest + BlockSize - 1) / BlockSize);
    char last[4 * BlockSize] = {};
    std::memcpy(last, text.data() + from, rest);
    char written[2 * 3 * BlockSize + BlockSize];
    const Normalized lastWritten = WriteNormalized(last, blocks, last + rest, carry, changing, leadBytes, written);
    // Less the NULs of the copy's last block.
    normalized.append(written, static_cast<std::size_t>(lastWritten.end - written) - (static_cast<std::size_t>(blocks) * BlockSize - rest));
}

// Counts the lone line ends of a stretch of the text that ends at `end`, from where the scan
// carries `carry` in; a last block short of a whole one is filled up with NULs, which are no
// line ends.
LoneLineEndCounter CountLoneLineEnds(std::string_view stretch, const char* end, ScanCarry carry, const LeadByteSet& leadBytes)
{
    const std::ptrdiff_t wholeBlocks = static_cast<std::ptrdiff_t>(stretch.size()) / BlockSize;
    LoneLineEndCounter counter = ForEachBlock(leadBytes, stretch.data(), wholeBlocks, LoneLineEndCounter{stretch.data(), end, carry});
    if (const std::size_t rest = stretch.size() % BlockSize; rest != 0) {
        char block[BlockSize] = {};
        std::memcpy(block, stretch.data() + wholeBlocks * BlockSize, rest);
        counter = ForEachBlock(leadBytes, block, 1, LoneLineEndCounter{block, block + rest, counter.carry, counter.count});
    }
    return counter;
}

// Room for a text normalised: each byte becomes two at most, and the writing runs past its
// end by a block. Only the room written to is ever backed by memory.
std::string RoomToNormalize(std::string_view bytes) { return StringWithRoom(2 * bytes.size() + BlockSize); }

}  // namespace

std::size_t NormalizedLength(std::string_view bytes, const LeadByteSet& leadBytes)
{
    return bytes.size() + CountLoneLineEnds(bytes, bytes.data() + bytes.size(), {}, leadBytes).count;
}

std::string NormalizeLineBreaks(std::string_view bytes, const LeadByteSet& leadBytes)
{
    std::string normalized = RoomToNormalize(bytes);
    AppendNormalized(bytes, 0, {}, leadBytes, normalized);
    return normalized;
}

std::string TakeNormalized(std::string&& bytes, const LeadByteSet& leadBytes)
{
    // Looked through a piece at a time for the first that needs a change.
    const std::string_view text = bytes;
    ScanCarry carry;
    for (std::size_t from = 0; from < text.size(); from += PieceSize) {
        const LoneLineEndCounter counter = CountLoneLineEnds(text.substr(from, PieceSize), text.data() + text.size(), carry, leadBytes);
        if (counter.count != 0) {
            std::string normalized = RoomToNormalize(text);
            normalized.append(text.substr(0, from));
            AppendNormalized(text, from, carry, leadBytes, normalized);
            return normalized;
        }
        carry = counter.carry;
    }
    return std::move(bytes);
}
