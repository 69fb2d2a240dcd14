#include "replace_all.h"

#include "cp932/cp932_codec.h"
#include "cp932/lead_bytes.h"
#include "cp932/surrogates.h"
#include "piece_cursor.h"

namespace {

constexpr std::size_t MaxPieceUnits = 1024;
// Every match shares the replacement's pieces; a fresh copy after this many keeps a piece's
// count of users far from its limit.
constexpr std::size_t UsesPerCopy = std::size_t{1} << 20;

// The replacement as edited pieces of at most MaxPieceUnits units, never parting a surrogate
// pair, the last ending its line where asked.
std::vector<TextPiece> CutReplacement(std::u16string_view units, bool endsLine)
{
    std::vector<TextPiece> pieces;
    std::size_t start = 0;
    while (units.size() - start > MaxPieceUnits) {
        std::size_t cut = start + MaxPieceUnits;
        if (IsHighSurrogate(units[cut - 1])) --cut;
        pieces.push_back(TextPiece::OfUnits(units.substr(start, cut - start), false));
        start = cut;
    }
    if (start < units.size()) pieces.push_back(TextPiece::OfUnits(units.substr(start), endsLine));
    return pieces;
}

// One piece of the text and its units, with the bytes that its first units were decoded from
// when it is not edited: a byte mark from one byte, any other character from two where it
// begins with a lead byte, else from one.
class CutPiece {
public:
    CutPiece(const TextStore& store, const TextPiece& piece) : store_(store), piece_(piece)
    {
        if (piece.IsEdited()) return;
        decoded_ = store.UnitsOf(piece);
        std::string encoded;
        asWritten_ = !EncodeCp932(decoded_, encoded) && encoded == Bytes();
    }

    std::size_t Units() const { return piece_.IsEdited() ? piece_.Units().size() : decoded_.size(); }

    // The piece from unit `from` to `to`: a stretch of its bytes as read where those are the
    // bytes its text is written in (as a line with a match is, every character in the code the
    // encoder chooses), else an edited piece.
    TextPiece Slice(std::size_t from, std::size_t to)
    {
        const bool endsLine = to == Units() && piece_.EndsLine();
        if (piece_.IsEdited() || !asWritten_) {
            if (from == 0 && to == Units() && piece_.IsEdited()) return piece_;
            const std::u16string_view units = piece_.IsEdited() ? piece_.Units() : decoded_;
            return TextPiece::OfUnits(units.substr(from, to - from), endsLine);
        }
        if (from == 0 && to == Units()) return piece_;
        const std::size_t start = ByteOf(from);
        return TextPiece::OfBytes(
            static_cast<std::uint32_t>(piece_.Offset() + start), static_cast<std::uint32_t>(ByteOf(to) - start), endsLine);
    }

private:
    std::string_view Bytes() const { return store_.BytesAsRead().substr(piece_.Offset(), piece_.ByteLength()); }
    // Asked in order, so the walk goes on from the last answer.
    std::size_t ByteOf(std::size_t unit)
    {
        const std::string_view bytes = Bytes();
        for (; unit_ < unit; ++unit_)
            byte_ += !IsByteMark(decoded_[unit_]) && DatLeadBytes().Contains(static_cast<unsigned char>(bytes[byte_])) ? 2 : 1;
        return byte_;
    }

    const TextStore& store_;
    const TextPiece& piece_;
    std::u16string decoded_;
    bool asWritten_ = true;
    std::size_t unit_ = 0;
    std::size_t byte_ = 0;
};

}  // namespace

Replacement ReplacementOf(const TextStore& store, const std::vector<TextMatch>& matches, std::u16string_view units)
{
    Replacement replacement;
    TextStore::PieceSwaps& swaps = replacement.swaps;
    swaps.spans.reserve(matches.size());
    std::vector<TextPiece> inLine;
    std::vector<TextPiece> endingLine;
    std::size_t uses = 0;
    std::ptrdiff_t shift = 0;
    PieceCursor at(store, 0);
    for (std::size_t m = 0; m < matches.size();) {
        // The pieces from the first match's to the last that shares one of them.
        const std::size_t first = matches[m].from.piece;
        std::size_t last = matches[m].to.piece;
        std::size_t end = m + 1;
        for (; end < matches.size() && matches[end].from.piece <= last; ++end) last = std::max(last, matches[end].to.piece);

        // Each piece cut where the matches start and end, the replacement between.
        while (at.piece < first) at.Next();
        const std::size_t before = swaps.pieces.size();
        std::size_t pushedUnits = 0;  // of the last piece put in
        TextPlace lastEnd;  // after the last replacement: the pieces put in up to it, and the units of the last
        std::size_t k = m;
        bool inMatch = false;
        bool endsLine = false;
        for (; at.piece <= last; at.Next()) {
            endsLine = at.Get().EndsLine();
            CutPiece piece(store, at.Get());
            std::size_t from = 0;
            while (true) {
                if (inMatch) {
                    if (matches[k].to.piece != at.piece) break;
                    from = matches[k++].to.unit;
                    inMatch = false;
                }
                const bool matchHere = k < end && matches[k].from.piece == at.piece;
                const std::size_t to = matchHere ? matches[k].from.unit : piece.Units();
                if (to > from) {
                    swaps.pieces.push_back(piece.Slice(from, to));
                    pushedUnits = to - from;
                }
                if (!matchHere) break;
                if (uses++ % UsesPerCopy == 0) {
                    inLine = CutReplacement(units, false);
                    endingLine = CutReplacement(units, true);
                }
                // Where the match ends its line, in this piece; elsewhere the last piece is made
                // to end it below.
                const bool atLineEnd = endsLine && matches[k].to == TextPlace{at.piece, piece.Units()};
                const std::vector<TextPiece>& pieces = atLineEnd ? endingLine : inLine;
                swaps.pieces.insert(swaps.pieces.end(), pieces.begin(), pieces.end());
                if (!pieces.empty()) pushedUnits = pieces.back().Units().size();
                lastEnd = {swaps.pieces.size() - before, pushedUnits};
                inMatch = true;
            }
        }
        // A line keeps a piece that ends it, and the text a last piece.
        if (swaps.pieces.size() == before) {
            if (endsLine || last + 1 == store.PieceCount()) swaps.pieces.push_back(TextPiece::OfUnits({}, endsLine));
        } else if (endsLine && !swaps.pieces.back().EndsLine()) {
            // Bytes as read that end a line are followed by their line break, so a stretch that
            // ends before it becomes an edited piece.
            swaps.pieces.back() = TextPiece::OfUnits(store.UnitsOf(swaps.pieces.back()), true);
        }

        const std::size_t inserted = swaps.pieces.size() - before;
        const std::size_t newFirst = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first) + shift);
        replacement.lastEnd = lastEnd.piece == 0 ? TextPlace{newFirst, 0} : TextPlace{newFirst + lastEnd.piece - 1, lastEnd.unit};
        shift += static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(last - first + 1);
        swaps.spans.push_back({first, static_cast<std::uint32_t>(last - first + 1), static_cast<std::uint32_t>(inserted)});
        m = end;
    }
    return replacement;
}
