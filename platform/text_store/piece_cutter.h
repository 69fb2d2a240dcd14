#pragma once

#include "platform/lead_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Pieces are short enough to lay out at once, so a line of any length costs only what shows.
inline constexpr std::size_t MaxPieceBytes = 1024;

// Whether the byte at `at` begins a character, given that the byte at `knownStart` does. The
// byte after one that is no lead byte always begins a character, and the lead bytes after it
// pair up; so only the run of lead bytes just before `at` is looked at.
inline bool BeginsCharacter(std::string_view bytes, std::size_t knownStart, std::size_t at, const LeadByteSet& leads = DatLeadBytes())
{
    std::size_t runStart = at;
    while (runStart > knownStart && leads.Contains(static_cast<unsigned char>(bytes[runStart - 1]))) --runStart;
    return (at - runStart) % 2 == 0;
}

// Calls `found(at)` for each LF before the first NUL, in order, and returns where that NUL is
// (the size where there is none). Lines are short, so 64 bytes are compared at a time rather
// than searched line by line.
template <typename Found>
std::size_t ForEachLineFeed(std::string_view bytes, Found&& found)
{
    std::size_t block = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    for (; block + 64 <= bytes.size(); block += 64) {
        std::uint64_t lfs = 0;
        std::uint64_t nuls = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + block + 16 * part));
            lfs |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, lf)))} << (16 * part);
            nuls |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, nul)))} << (16 * part);
        }
        if (nuls != 0) break;
        for (; lfs != 0; lfs &= lfs - 1) found(block + static_cast<std::size_t>(__builtin_ctzll(lfs)));
    }
#endif
    for (std::size_t at = block; at < bytes.size(); ++at) {
        if (bytes[at] == '\0') return at;
        if (bytes[at] == '\n') found(at);
    }
    return bytes.size();
}

// Cuts the bytes up to their first NUL into lines at each CR LF whose CR begins a character,
// and each line into pieces of at most MaxPieceBytes (one more where a character would be
// split); calls `piece(offset, length, endsLine)` for each in order and returns the length
// cut. An empty line is one empty piece.
template <typename PieceSink>
std::size_t CutIntoPieces(std::string_view bytes, PieceSink&& piece)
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
    const std::size_t length = ForEachLineFeed(bytes, [&](std::size_t lf) {
        if (lf > lineStart && bytes[lf - 1] == '\r' && BeginsCharacter(bytes, lineStart, lf - 1, leads)) {
            cutLine(lineStart, lf - 1, true);
            lineStart = lf + 1;
        }
    });
    cutLine(lineStart, length, false);
    return length;
}
