#include "normalize_line_breaks.h"

#include "cp932/byte_blocks.h"
#include "os/fresh_room.h"
#include "os/spread_work.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A text is worked through in pieces small enough to stay in the cache while they are written.
constexpr std::ptrdiff_t PieceBlocks = 256;
constexpr std::size_t PieceSize = PieceBlocks * BlockSize;
// A text read is looked through for its first NUL and a lone line end a stretch of this many
// bytes at a time on each core: a thousand of them share a gibibyte out evenly.
constexpr std::size_t LookedStretch = 64 * PieceSize;

[[gnu::always_inline]] inline bool NextStartsWithLf(const char* block, const char* end)
{
    return end - block > BlockSize && block[BlockSize] == '\n';
}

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
// two blocks from a block's start and writes up to a block past the end it comes to.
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

// Appends the text from `from` on normalised, where the scan carries `carry` in.
void AppendNormalized(std::string_view text, std::size_t from, ScanCarry carry, const LeadByteSet& leadBytes, std::string& normalized)
{
    const char* const end = text.data() + text.size();
    // Blocks with two blocks of text from their start, a piece at a time, each written to room
    // for its most that was cleared shortly before, so that it is in the cache when written.
    const std::size_t writable = text.size() < 2 * BlockSize ? 0 : (text.size() - 2 * BlockSize) / BlockSize + 1;
    std::size_t length = normalized.size();
    for (std::size_t block = from / BlockSize; block < writable;) {
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>(PieceBlocks, static_cast<std::ptrdiff_t>(writable - block));
        // Only grown until the end, so that each byte of the room is cleared once.
        normalized.resize(std::max(normalized.size(), length + 2 * static_cast<std::size_t>(blocks) * BlockSize + BlockSize));
        const char* const first = text.data() + block * BlockSize;
        const NormalizingWriter written
            = ForEachBlock(leadBytes, first, blocks, NormalizingWriter{first, end, carry, normalized.data() + length});
        length = static_cast<std::size_t>(written.out - normalized.data());
        carry = written.carry;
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
    const NormalizingWriter lastWritten = ForEachBlock(leadBytes, last, blocks, NormalizingWriter{last, last + rest, carry, written});
    // Less the NULs of the copy's last block.
    normalized.append(written, static_cast<std::size_t>(lastWritten.out - written) - (static_cast<std::size_t>(blocks) * BlockSize - rest));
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
std::string RoomToNormalize(std::string_view bytes)
{
    return StringWithRoom(2 * bytes.size() + BlockSize);
}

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

NormalizedUpToNul TakeNormalizedUpToNul(std::string&& bytes, const LeadByteSet& leadBytes)
{
    constexpr std::size_t npos = std::string_view::npos;
    const std::string_view text = bytes;
    struct Stretch {
        ScanCarry carry;
        std::size_t nul = npos;
        std::size_t lone = 0;  // before the NUL
    };
    const std::size_t count = (text.size() + LookedStretch - 1) / LookedStretch;
    std::vector<Stretch> stretches(count);
    for (std::size_t s = 1, knownStart = 0; s < count; ++s) {
        stretches[s].carry = ScanCarryAt(text, knownStart, s * LookedStretch, leadBytes);
        knownStart = s * LookedStretch + stretches[s].carry.secondByte;
    }
    const std::size_t helpers = count > 1 ? std::max(1u, std::thread::hardware_concurrency()) - 1 : 0;
    SpreadWork(count, 1, helpers, [&](std::size_t s) {
        Stretch& stretch = stretches[s];
        std::string_view part = text.substr(s * LookedStretch, LookedStretch);
        const char* end = text.data() + text.size();
        // Bytes after a NUL are no text, so the stretch ends there as the text would.
        if (const void* nul = std::memchr(part.data(), '\0', part.size())) {
            end = static_cast<const char*>(nul);
            stretch.nul = static_cast<std::size_t>(end - text.data());
            part = part.substr(0, static_cast<std::size_t>(end - part.data()));
        }
        stretch.lone = CountLoneLineEnds(part, end, stretch.carry, leadBytes).count;
    });
    NormalizedUpToNul read;
    std::size_t firstLone = npos;
    std::size_t lone = 0;
    for (std::size_t s = 0; s < count; ++s) {
        if (firstLone == npos && stretches[s].lone != 0) firstLone = s;
        lone += stretches[s].lone;
        if (stretches[s].nul != npos) {
            read.nul = stretches[s].nul;
            bytes.resize(stretches[s].nul);
            break;
        }
    }
    if (firstLone == npos) {
        read.text = std::move(bytes);
        return read;
    }
    const std::string_view cut = bytes;
    const std::size_t from = firstLone * LookedStretch;
    read.text = RoomToNormalize(cut);
    // The room the text normalised takes, each lone line end a byte more, is all written.
    FaultInOnEveryCore(read.text.data(), cut.size() + lone);
    read.text.append(cut.substr(0, from));
    AppendNormalized(cut, from, stretches[firstLone].carry, leadBytes, read.text);
    return read;
}
