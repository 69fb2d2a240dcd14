#include "replace_all.h"

#include "piece_cursor.h"

namespace {

constexpr std::size_t MaxPieceUnits = 1024;

// The units of one line's stretch as edited pieces of at most MaxPieceUnits units, never
// parting a surrogate pair; an empty stretch keeps a piece only where it ends its line or the text.
std::vector<TextPiece> CutLine(std::u16string_view units, bool endsLine, bool endsText)
{
    std::vector<TextPiece> pieces;
    std::size_t start = 0;
    while (units.size() - start > MaxPieceUnits) {
        std::size_t cut = start + MaxPieceUnits;
        if (units[cut - 1] >= 0xD800 && units[cut - 1] < 0xDC00) --cut;
        pieces.push_back(TextPiece::OfUnits(units.substr(start, cut - start), false));
        start = cut;
    }
    if (start < units.size() || endsLine || endsText) pieces.push_back(TextPiece::OfUnits(units.substr(start), endsLine));
    return pieces;
}

}  // namespace

Replacement ReplacementOf(const TextStore& store, const std::vector<TextMatch>& matches, std::u16string_view units)
{
    Replacement replacement;
    std::ptrdiff_t shift = 0;
    PieceCursor at(store, 0);
    for (std::size_t m = 0; m < matches.size();) {
        // The pieces from the first match's to the last that shares one of them.
        const std::size_t first = matches[m].from.piece;
        std::size_t last = matches[m].to.piece;
        std::size_t end = m + 1;
        for (; end < matches.size() && matches[end].from.piece <= last; ++end) last = std::max(last, matches[end].to.piece);

        while (at.piece < first) at.Next();
        std::u16string joined;
        std::vector<std::size_t> starts;  // of each piece in `joined`
        bool endsLine = false;
        for (; at.piece <= last; at.Next()) {
            starts.push_back(joined.size());
            joined += at.Units();
            endsLine = at.Get().EndsLine();
        }
        std::u16string replaced;
        std::size_t done = 0;
        std::size_t lastEnd = 0;
        for (std::size_t k = m; k < end; ++k) {
            const std::size_t from = starts[matches[k].from.piece - first] + matches[k].from.unit;
            const std::size_t to = starts[matches[k].to.piece - first] + matches[k].to.unit;
            replaced.append(joined, done, from - done).append(units);
            lastEnd = replaced.size();
            done = to;
        }
        replaced.append(joined, done);

        std::vector<TextPiece> pieces = CutLine(replaced, endsLine, last + 1 == store.PieceCount());
        const std::size_t newFirst = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first) + shift);
        replacement.lastEnd = {newFirst, lastEnd};
        for (std::size_t i = 0; i + 1 < pieces.size() && lastEnd > pieces[i].Units().size(); ++i) {
            lastEnd -= pieces[i].Units().size();
            replacement.lastEnd = {newFirst + i + 1, lastEnd};
        }
        shift += static_cast<std::ptrdiff_t>(pieces.size()) - static_cast<std::ptrdiff_t>(last - first + 1);
        replacement.swaps.push_back({first, last - first + 1, std::move(pieces)});
        m = end;
    }
    return replacement;
}
