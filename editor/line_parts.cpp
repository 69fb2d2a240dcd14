#include "line_parts.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <cstdint>
#include <map>
#include <optional>

namespace {

// Parts are cut where pieces join (a piece never parts a character or a surrogate pair). A join
// is a cut where the text around it hashes to one in HashOneIn, or, where that join is inside a
// word, the next join between words within Spread joins; so a cut depends only on the text
// near it, and an edit moves no cut but those of the parts it touches. Parts are then about
// 3 KiB, laid out in a few milliseconds. Where a line goes on for Spread joins either side
// without such a cut (text that repeats, or has no word boundary where pieces join), a cut is
// made every Spread joins counted from the line's start, at a word boundary where one is near;
// so no part is longer than 3 * Spread pieces, and only those cuts move with an edit before
// them that adds or removes pieces.
constexpr std::size_t HashOneIn = 3;
constexpr std::size_t Spread = 10;
constexpr std::size_t LongestPart = 3 * Spread;
// Units either side of a join that decide whether it is a cut.
constexpr qsizetype AroundUnits = 8;

// Whether a line is longer than WholeLineSize, as written: an edit changes its length by what it
// adds or removes. A piece holds at most about a kilobyte, so only a line of many short pieces
// takes more than a few dozen steps.
bool IsLong(const TextStore& store, std::size_t lineStart)
{
    std::size_t size = 0;
    for (std::size_t piece = lineStart; piece < store.PieceCount(); ++piece) {
        const TextPiece& held = store.Piece(piece);
        size += held.WrittenLength();
        if (size > WholeLineSize) return true;
        if (held.EndsLine()) return false;
    }
    return false;
}

// The joins of one long line, each looked into once: join `j` is where piece j starts.
class LineJoins {
public:
    LineJoins(const TextStore& store, std::size_t lineStart, std::size_t known) : store_(store), start_(lineStart), known_(known) { }

    // Whether the line has piece `piece`, found by walking on from the last piece known to be in it.
    bool Holds(std::size_t piece)
    {
        if (piece < start_) return false;
        while (piece > known_) {
            if (last_ || store_.Piece(known_).EndsLine() || known_ + 1 >= store_.PieceCount()) {
                last_ = known_;
                return false;
            }
            ++known_;
        }
        return true;
    }

    bool IsCut(std::size_t join)
    {
        if (join <= start_ || !Holds(join)) return false;
        if (IsHashedCut(join)) return true;
        const std::size_t spreads = (join - start_) / Spread;
        return spreads > 0 && SpreadCut(start_ + spreads * Spread) == join;
    }

private:
    struct Join {
        bool hashed;
        bool betweenWords;
    };

    const std::u16string& Units(std::size_t piece)
    {
        auto found = units_.find(piece);
        if (found == units_.end()) found = units_.emplace(piece, store_.Units(piece)).first;
        return found->second;
    }

    const Join& At(std::size_t join)
    {
        if (const auto found = joins_.find(join); found != joins_.end()) return found->second;
        QString before;
        for (std::size_t piece = join; piece > start_ && before.size() < AroundUnits; --piece)
            before.prepend(QString::fromStdU16String(Units(piece - 1)));
        QString after;
        for (std::size_t piece = join; Holds(piece) && after.size() < AroundUnits; ++piece)
            after += QString::fromStdU16String(Units(piece));
        const QString around = before.right(AroundUnits) + after.left(AroundUnits);
        const qsizetype at = std::min(before.size(), AroundUnits);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, around);
        words.setPosition(at);
        std::uint64_t hash = 14695981039346656037u;  // FNV-1a, its bits mixed at the end
        for (const QChar unit : around) hash = (hash ^ unit.unicode()) * 1099511628211u;
        hash ^= hash >> 29;
        return joins_.emplace(join, Join{hash % HashOneIn == 0, words.isAtBoundary()}).first->second;
    }

    // A join between words that a hashed join at most Spread joins before it, with no join
    // between words in between, moves to.
    bool IsHashedCut(std::size_t join)
    {
        if (!At(join).betweenWords) return false;
        for (std::size_t at = join; at > start_ && join - at < Spread; --at) {
            if (At(at).hashed) return true;
            if (at - 1 > start_ && At(at - 1).betweenWords) return false;
        }
        return false;
    }

    // The cut made for the join `spread` joins from the line's start, if no hashed cut is near.
    std::optional<std::size_t> SpreadCut(std::size_t spread)
    {
        for (std::size_t join = spread - Spread + 1; join < spread + Spread; ++join)
            if (join > start_ && Holds(join) && IsHashedCut(join)) return std::nullopt;
        // Near the line's end there is no need: the last part is short enough.
        if (!Holds(spread + Spread - 1)) return std::nullopt;
        for (std::size_t join = spread; join < spread + Spread && Holds(join); ++join)
            if (At(join).betweenWords) return join;
        return spread;
    }

    const TextStore& store_;
    std::size_t start_;
    std::size_t known_;
    std::optional<std::size_t> last_;
    std::map<std::size_t, std::u16string> units_;
    std::map<std::size_t, Join> joins_;
};

}  // namespace

bool IsLaidOutInParts(const TextStore& store, std::size_t lineStart)
{
    return IsLong(store, lineStart);
}

std::size_t PartStart(const TextStore& store, std::size_t piece)
{
    const std::size_t lineStart = store.FirstPieceOfLineAt(piece);
    if (piece == lineStart || !IsLong(store, lineStart)) return lineStart;
    LineJoins joins(store, lineStart, piece);
    for (std::size_t join = piece; join > lineStart && piece - join < LongestPart; --join)
        if (joins.IsCut(join)) return join;
    return lineStart;
}

std::size_t PartEnd(const TextStore& store, std::size_t first)
{
    const std::size_t lineStart = store.FirstPieceOfLineAt(first);
    LineJoins joins(store, lineStart, first);
    const bool isLong = IsLong(store, lineStart);
    std::size_t join = first + 1;
    for (; joins.Holds(join); ++join)
        if (isLong && (join - first >= LongestPart || joins.IsCut(join))) return join;
    return join;
}
