#pragma once

#include "cp932/byte_blocks.h"
#include "cp932/lead_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Pieces are short enough to lay out at once, so a line of any length costs only what shows.
inline constexpr std::size_t MaxPieceBytes = 1024;

// Whether the byte at `at` begins a character, given that the byte at `knownStart` does. The
// byte after one that is no lead byte always begins a character, and the lead bytes after it
// pair up; so only the run of lead bytes just before `at` is looked at.
inline bool BeginsCharacter(std::string_view bytes, std::size_t knownStart, std::size_t at, const LeadByteSet& leads)
{
    std::size_t runStart = at;
    while (runStart > knownStart && leads.Contains(static_cast<unsigned char>(bytes[runStart - 1]))) --runStart;
    return (at - runStart) % 2 == 0;
}

namespace piece_cutter_detail {

// Hands on the LF of each line break (a CR LF whose CR begins a character) of whole blocks,
// until the first NUL, which it notes.
template<typename Found> struct LineBreakFinder {
    const char* text;
    Found* found;
    ScanCarry carry = {};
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
        for (; pairLfs != 0; pairLfs &= pairLfs - 1) (*found)(block + static_cast<std::size_t>(__builtin_ctzll(pairLfs)));
    }
};

// Calls `found(lf)` for the LF of each line break before the first NUL, in order, and returns
// where that NUL is (the size where there is none). Whole blocks are scanned as the rest of the
// program scans them; the last bytes one character at a time.
template<typename Found> std::size_t ForEachLineBreak(std::string_view bytes, const LeadByteSet& leads, Found&& found)
{
    // Whole blocks with a byte after them, as the line-end scan reads it.
    const std::size_t wholeBlocks = bytes.empty() ? 0 : (bytes.size() - 1) / BlockSize;
    const LineBreakFinder<Found> scanned
        = ForEachBlock(leads, bytes.data(), static_cast<std::ptrdiff_t>(wholeBlocks), LineBreakFinder<Found>{bytes.data(), &found});
    if (scanned.nul != std::string_view::npos) return scanned.nul;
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
    return bytes.size();
}

}  // namespace piece_cutter_detail

// Cuts the bytes up to their first NUL into lines at each CR LF whose CR begins a character,
// and each line into pieces of at most MaxPieceBytes (one more where a character would be
// split); calls `piece(offset, length, endsLine)` for each in order and returns the length
// cut. An empty line is one empty piece.
template<typename PieceSink> std::size_t CutIntoPieces(std::string_view bytes, PieceSink&& piece)
{
    const LeadByteSet& leads = DatLeadBytes();
    const auto cutLine = [&](std::size_t start, std::size_t end, bool endsLine) {
        while (end - start > MaxPieceBytes) {
            std::size_t cut = start + MaxPieceBytes;
            if (!BeginsCharacter(bytes, start, cut, leads)) ++cut;
            if (cut == end) break;
            piece(start, cut - start, false);
            start = cut;
        }
        piece(start, end - start, endsLine);
    };
    std::size_t lineStart = 0;
    const std::size_t length = piece_cutter_detail::ForEachLineBreak(bytes, leads, [&](std::size_t lf) {
        cutLine(lineStart, lf - 1, true);
        lineStart = lf + 1;
    });
    cutLine(lineStart, length, false);
    return length;
}
