#include "normalize_line_breaks.h"

#include "platform/byte_blocks.h"
#include "platform/huge_pages.h"

#include <algorithm>
#include <cstring>

namespace {

// A text is worked through in pieces small enough to stay in the cache from their scan to their
// copy, so that each byte is read from memory once.
constexpr std::ptrdiff_t PieceBlocks = 256;
constexpr std::ptrdiff_t PieceSize = PieceBlocks * BlockSize;

// What the scan of one block passes on to the next.
struct ScanCarry {
    std::uint64_t secondByte = 0;  // the next block starts with a second byte
    std::uint64_t crLineEnd = 0;   // the block ended with a CR that is a line end
};

// The CR and LF bytes of a block that are line ends of their own, not yet CR LF pairs.
std::uint64_t LoneLineEnds(const BlockMasks& masks, bool nextStartsWithLf, ScanCarry& carry)
{
    const std::uint64_t second = SecondBytes(masks.lead, carry.secondByte);
    const std::uint64_t cr = masks.cr & ~second;
    const std::uint64_t lf = masks.lf & ~second;
    const std::uint64_t lfAfterCr = lf & ((cr << 1) | carry.crLineEnd);
    const std::uint64_t crBeforeLf = cr & ((lf >> 1) | (std::uint64_t{nextStartsWithLf} << 63));
    carry.crLineEnd = cr >> 63;
    return (cr & ~crBeforeLf) | (lf & ~lfAfterCr);
}

// Marks the lone line ends of whole blocks, a word for each, and counts them.
struct LoneLineEndMarker {
    const char* blocks;
    const char* end;  // of the text
    std::uint64_t* marks;
    ScanCarry carry;
    std::uint64_t any = 0;
    std::size_t count = 0;

    void operator()(std::ptrdiff_t i, const BlockMasks& masks)
    {
        const char* const block = blocks + i * BlockSize;
        const bool nextStartsWithLf = end - block > BlockSize && block[BlockSize] == '\n';
        marks[i] = LoneLineEnds(masks, nextStartsWithLf, carry);
        any |= marks[i];
        count += static_cast<std::size_t>(__builtin_popcountll(marks[i]));
    }
};

// Copies a whole block of bytes.
void CopyBlock(const char* from, char* to)
{
#ifdef __x86_64__
    for (int part = 0; part < 4; ++part)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * part), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * part)));
#else
    std::memcpy(to, from, BlockSize);
#endif
}

// Walks a text piece by piece, marking the CR and LF bytes of each that are line ends of their
// own, not yet CR LF pairs.
class LoneLineEndScan {
public:
    LoneLineEndScan(std::string_view text, const LeadByteSet& leadBytes) : text_(text), piece_(text.data(), 0), leadBytes_(leadBytes) {}

    // Moves on to the next piece and marks it; an empty piece at the end of the text.
    std::string_view Next()
    {
        const char* const from = piece_.data() + piece_.size();
        const char* const end = text_.data() + text_.size();
        piece_ = std::string_view(from, static_cast<std::size_t>(std::min(PieceSize, end - from)));
        const std::ptrdiff_t wholeBlocks = static_cast<std::ptrdiff_t>(piece_.size()) / BlockSize;
        LoneLineEndMarker marker = ForEachBlock(leadBytes_, from, wholeBlocks, LoneLineEndMarker{from, end, marks_, carry_});
        if (const std::size_t rest = piece_.size() % BlockSize; rest != 0) {
            // The text's last bytes, scanned in a block filled up with NULs, which are no line ends.
            char block[BlockSize] = {};
            std::memcpy(block, from + wholeBlocks * BlockSize, rest);
            const LoneLineEndMarker last = ForEachBlock(leadBytes_, block, 1, LoneLineEndMarker{block, block + rest, marks_ + wholeBlocks, marker.carry});
            marker.carry = last.carry;
            marker.any |= last.any;
            marker.count += last.count;
        }
        carry_ = marker.carry;
        anyMarked_ = marker.any != 0;
        markedCount_ = marker.count;
        return piece_;
    }

    std::string_view Piece() const { return piece_; }
    bool AnyMarked() const { return anyMarked_; }
    std::size_t MarkedCount() const { return markedCount_; }

    // Writes the piece with its marked line ends made CR LF, to room for twice its bytes and a
    // block more; returns the end of what it wrote.
    char* WriteNormalized(char* out) const
    {
        const char* const end = text_.data() + text_.size();
        for (std::size_t block = 0; block * BlockSize < piece_.size(); ++block) {
            const char* const in = piece_.data() + block * BlockSize;
            const std::ptrdiff_t length = std::min(BlockSize, piece_.data() + piece_.size() - in);
            if (end - in < 2 * BlockSize) {  // near the text's end, with no block to read past it
                out = WriteNormalized(in, length, marks_[block], out);
                continue;
            }
            // The block as it is, then after each line end made CR LF the bytes that follow it,
            // one further on; every copy of a whole block ends past the bytes it has to place.
            CopyBlock(in, out);
            std::ptrdiff_t inserted = 0;
            for (std::uint64_t marks = marks_[block]; marks != 0; marks &= marks - 1) {
                const std::ptrdiff_t at = __builtin_ctzll(marks);
                out[at + inserted] = '\r';
                out[at + inserted + 1] = '\n';
                ++inserted;
                CopyBlock(in + at + 1, out + at + inserted + 1);
            }
            out += length + inserted;
        }
        return out;
    }

private:
    static char* WriteNormalized(const char* in, std::ptrdiff_t length, std::uint64_t marks, char* out)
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

    std::string_view text_;
    std::string_view piece_;
    const LeadByteSet& leadBytes_;
    ScanCarry carry_;
    bool anyMarked_ = false;
    std::size_t markedCount_ = 0;
    std::uint64_t marks_[PieceBlocks];
};

// The text normalised, the scan standing at the first piece that needs a change. Each byte
// becomes two at most; only the room written to is ever backed by memory.
std::string NormalizedFrom(std::string_view bytes, LoneLineEndScan& scan)
{
    std::string normalized = StringWithRoom(2 * bytes.size());
    normalized.append(bytes.data(), scan.Piece().data());
    for (std::string_view piece = scan.Piece(); !piece.empty(); piece = scan.Next()) {
        char written[2 * PieceSize + BlockSize];
        normalized.append(written, scan.WriteNormalized(written));
    }
    return normalized;
}

}  // namespace

std::size_t NormalizedLength(std::string_view bytes, const LeadByteSet& leadBytes)
{
    std::size_t length = bytes.size();
    LoneLineEndScan scan(bytes, leadBytes);
    while (!scan.Next().empty()) length += scan.MarkedCount();
    return length;
}

std::string NormalizeLineBreaks(std::string_view bytes, const LeadByteSet& leadBytes)
{
    LoneLineEndScan scan(bytes, leadBytes);
    {
        std::string copy = StringWithRoom(bytes.size());
        std::string_view piece = scan.Next();
        for (; !piece.empty() && !scan.AnyMarked(); piece = scan.Next()) copy.append(piece);
        if (piece.empty()) return copy;
    }  // the copy so far goes before the normalised text takes room
    return NormalizedFrom(bytes, scan);
}

std::string TakeNormalized(std::string&& bytes, const LeadByteSet& leadBytes)
{
    LoneLineEndScan scan(bytes, leadBytes);
    std::string_view piece = scan.Next();
    while (!piece.empty() && !scan.AnyMarked()) piece = scan.Next();
    return piece.empty() ? std::move(bytes) : NormalizedFrom(bytes, scan);
}
