#pragma once

#include "platform/lead_bytes.h"

#include <cstddef>
#include <cstring>
#include <string_view>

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

// Cuts bytes into lines at each CR LF whose CR begins a character, and each line into pieces of
// at most MaxPieceBytes (one more where a character would be split); calls
// `piece(offset, length, endsLine)` for each in order. An empty line is one empty piece.
template <typename PieceSink>
void CutIntoPieces(std::string_view bytes, PieceSink&& piece)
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
    for (std::size_t from = 0; from < bytes.size();) {
        const void* found = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
        if (!found) break;
        const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (lf > lineStart && bytes[lf - 1] == '\r' && BeginsCharacter(bytes, lineStart, lf - 1, leads)) {
            cutLine(lineStart, lf - 1, true);
            lineStart = lf + 1;
        }
        from = lf + 1;
    }
    cutLine(lineStart, bytes.size(), false);
}
