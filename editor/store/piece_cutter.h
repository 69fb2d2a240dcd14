#pragma once

#include "cp932/byte_blocks.h"
#include "cp932/lead_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Pieces are short enough to lay out at once, so a line of any length costs only what shows.
inline constexpr std::size_t MaxPieceBytes = 1024;

namespace piece_cutter_detail {

// Hands on the LF of each line break (a CR LF whose CR begins a character) of whole blocks,
// until the first NUL, which it notes (counted from `text`); `found` is told offsets from `base`.
template<typename Found> struct LineBreakFinder {
    const char* text;
    Found* found;
    ScanCarry carry = {};
    std::size_t base = 0;
    std::size_t nul = std::string_view::npos;

    [[gnu::always_inline]] void operator()(std::ptrdiff_t n, const BlockMasks& masks)
    {
        std::uint64_t pairLfs = LineEndsOf(masks, text[(n + 1) * BlockSize] == '\n', carry).pairLfs;
        if (nul != std::string_view::npos) return;
        const std::size_t block = static_cast<std::size_t>(n) * BlockSize;
        if (masks.nul != 0) {
            const auto first = static_cast<unsigned>(__builtin_ctzll(masks.nul));
            nul = block + first;
            pairLfs &= (std::uint64_t{1} << first) - 1;
        }
        for (; pairLfs != 0; pairLfs &= pairLfs - 1) (*found)(base + block + static_cast<std::size_t>(__builtin_ctzll(pairLfs)));
    }
};

// Calls `found(lf)` for the LF of each line break before the first NUL whose LF lies from
// `from` (a whole number of blocks into the bytes, where the scan carries `carry` in) to `to` (a
// whole number of blocks, or the end), in order, and returns where that NUL is (npos where
// there is none there). Whole blocks are scanned as the rest of the program scans them; the
// last bytes of the text one character at a time.
template<typename Found>
std::size_t ForEachLineBreakIn(
    std::string_view bytes, std::size_t from, std::size_t to, ScanCarry carry, const LeadByteSet& leads, Found&& found)
{
    // Whole blocks with a byte after them, as the line-end scan reads it.
    const std::size_t wholeBlocks = bytes.empty() ? 0 : (bytes.size() - 1) / BlockSize;
    const bool atEnd = to == bytes.size();
    const std::size_t blocks = (atEnd ? wholeBlocks * BlockSize - from : to - from) / BlockSize;
    const LineBreakFinder<Found> scanned = ForEachBlock(
        leads, bytes.data() + from, static_cast<std::ptrdiff_t>(blocks), LineBreakFinder<Found>{bytes.data() + from, &found, carry, from});
    if (scanned.nul != std::string_view::npos) return from + scanned.nul;
    if (!atEnd) return std::string_view::npos;
    std::size_t i = wholeBlocks * BlockSize + scanned.carry.secondByte;
    if (scanned.carry.crLineEnd != 0 && i < bytes.size() && bytes[i] == '\n') found(i++);
    for (; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') return i;
        if (leads.Contains(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()) {
            if (bytes[++i] == '\0') return i;
        } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            found(++i);
        }
    }
    return std::string_view::npos;
}

}  // namespace piece_cutter_detail

// Cuts the line from `start` to `end` (where its line break, if `endsLine`, begins) into pieces
// of at most MaxPieceBytes (one more where a character would be split), calling
// `piece(offset, length, endsLine)` for each in order. An empty line is one empty piece.
template<typename PieceSink>
void CutLine(std::string_view bytes, std::size_t start, std::size_t end, bool endsLine, const LeadByteSet& leads, PieceSink&& piece)
{
    while (end - start > MaxPieceBytes) {
        std::size_t cut = start + MaxPieceBytes;
        if (!BeginsCharacter(bytes, start, cut, leads)) ++cut;
        if (cut == end) break;
        piece(start, cut - start, false);
        start = cut;
    }
    piece(start, end - start, endsLine);
}

// Cuts the bytes up to their first NUL into lines at each CR LF whose CR begins a character,
// and each line into pieces as CutLine() does; returns the length cut.
template<typename PieceSink> std::size_t CutIntoPieces(std::string_view bytes, PieceSink&& piece)
{
    const LeadByteSet& leads = DatLeadBytes();
    std::size_t lineStart = 0;
    const std::size_t nul = piece_cutter_detail::ForEachLineBreakIn(bytes, 0, bytes.size(), {}, leads, [&](std::size_t lf) {
        CutLine(bytes, lineStart, lf - 1, true, leads, piece);
        lineStart = lf + 1;
    });
    const std::size_t length = std::min(nul, bytes.size());
    CutLine(bytes, lineStart, length, false, leads, piece);
    return length;
}
