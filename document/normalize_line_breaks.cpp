#include "normalize_line_breaks.h"

#include "platform/byte_blocks.h"
#include "platform/huge_pages.h"

#include <algorithm>
#include <cstring>

namespace {

// A text is worked through in pieces small enough to stay in the cache while they are written.
constexpr std::ptrdiff_t PieceBlocks = 256;
constexpr std::size_t PieceSize = PieceBlocks * BlockSize;

// What the scan of one block passes on to the next.
struct ScanCarry {
    std::uint64_t secondByte = 0;  // the next block starts with a second byte
    std::uint64_t crLineEnd = 0;   // the block ended with a CR that is a line end
};

// The CR and LF bytes of a block that are line ends of their own, not yet CR LF pairs.
[[gnu::always_inline]] inline std::uint64_t LoneLineEnds(const BlockMasks& masks, bool nextStartsWithLf, ScanCarry& carry)
{
    const std::uint64_t second = SecondBytes(masks.lead, carry.secondByte);
    const std::uint64_t cr = masks.cr & ~second;
    const std::uint64_t lf = masks.lf & ~second;
    const std::uint64_t lfAfterCr = lf & ((cr << 1) | carry.crLineEnd);
    const std::uint64_t crBeforeLf = cr & ((lf >> 1) | (std::uint64_t{nextStartsWithLf} << 63));
    carry.crLineEnd = cr >> 63;
    return (cr & ~crBeforeLf) | (lf & ~lfAfterCr);
}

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
        count += static_cast<std::size_t>(__builtin_popcountll(LoneLineEnds(masks, NextStartsWithLf(block, end), carry)));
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

// Writes whole blocks as it scans them, with their lone line ends made CR LF: the block as it
// is, then after each line end made CR LF the bytes that follow it, one further on. Every copy
// is of a whole block and ends past the bytes it has to place, so it reads up to two blocks
// from a block's start and writes up to a block past the end it comes to.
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
        for (std::uint64_t marks = LoneLineEnds(masks, NextStartsWithLf(in, end), carry); marks != 0; marks &= marks - 1) {
            const std::ptrdiff_t at = __builtin_ctzll(marks);
            out[at + inserted] = '\r';
            out[at + inserted + 1] = '\n';
            ++inserted;
            CopyBlock(in + at + 1, out + at + inserted + 1);
        }
        out += BlockSize + inserted;
    }
};

// Writes `length` bytes with the marked ones made CR LF, a line end at a time.
char* WriteNormalized(const char* in, std::ptrdiff_t length, std::uint64_t marks, char* out)
{
    const char* copied = in;
    for (; marks != 0; marks &= marks - 1) {
        const char* const at = in + __builtin_ctzll(marks);
        out = std::copy(copied, at, out);
        *out++ = '\r';
        *out++ = '\n';
        copied = at + 1;
    }
    return std::copy(copied, in + length, out);
}

// Appends the text from `from` on normalised, where the scan carries `carry` in.
void AppendNormalized(std::string_view text, std::size_t from, ScanCarry carry, const LeadByteSet& leadBytes, std::string& normalized)
{
    const char* const end = text.data() + text.size();
    // Blocks with two blocks of text from their start, a piece at a time, each written to room
    // for its most that was cleared just before, so that it is in the cache when written.
    const std::size_t writable = text.size() < 2 * BlockSize ? 0 : (text.size() - 2 * BlockSize) / BlockSize + 1;
    for (std::size_t block = from / BlockSize; block < writable;) {
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>(PieceBlocks, static_cast<std::ptrdiff_t>(writable - block));
        const std::size_t at = normalized.size();
        normalized.resize(at + 2 * static_cast<std::size_t>(blocks) * BlockSize + BlockSize);
        const char* const first = text.data() + block * BlockSize;
        const NormalizingWriter writer = ForEachBlock(leadBytes, first, blocks, NormalizingWriter{first, end, carry, normalized.data() + at});
        normalized.resize(static_cast<std::size_t>(writer.out - normalized.data()));
        carry = writer.carry;
        block += static_cast<std::size_t>(blocks);
        from = block * BlockSize;
    }
    // The last bytes a block at a time, the last block filled up with NULs, which are no line ends.
    const BlockScanner scanner(leadBytes);
    for (; from < text.size(); from += BlockSize) {
        const std::size_t length = std::min<std::size_t>(BlockSize, text.size() - from);
        char block[BlockSize] = {};
        std::memcpy(block, text.data() + from, length);
        const std::uint64_t marks = LoneLineEnds(scanner.MasksOf(block), NextStartsWithLf(text.data() + from, end), carry);
        char written[2 * BlockSize];
        normalized.append(written, WriteNormalized(block, static_cast<std::ptrdiff_t>(length), marks, written));
    }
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
