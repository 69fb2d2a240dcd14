#include "text_search.h"

#include "piece_cursor.h"
#include "piece_cutter.h"

#include <QStringView>

#include <algorithm>

namespace {

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// The bytes a piece counts for in TextStore::ByteLengthBound(), its line break included.
std::size_t BytesBound(const TextPiece& piece)
{
    return (piece.IsEdited() ? 2 * piece.Units().size() : piece.ByteLength()) + piece.BreakBytes();
}

}  // namespace

TextSearch::TextSearch(const TextStore& store, std::u16string text, bool caseSensitive)
    : store_(store), text_(std::move(text)), caseSensitive_(caseSensitive), bytes_(BytePattern::Of(text_, caseSensitive))
{
}

std::size_t TextSearch::LineStart(std::size_t line) const
{
    return line >= store_.LineCount() ? store_.PieceCount() : store_.FirstPieceOfLine(line);
}

TextSearch::Outcome TextSearch::Next(TextPlace from, const KeepGoing& keepGoing) const
{
    from = store_.Normalized(from);
    Progress progress{keepGoing, store_.ByteLengthBound()};
    Outcome outcome;
    // From the start of the place's line to the end, then from the text's start to that line:
    // the line's first match, if it lies before the place, is where a wrap lands past the others.
    std::optional<TextMatch> firstInLine;
    const std::size_t lineStart = LineStart(store_.LineOfPiece(from.piece));
    const bool done = Scan(
        lineStart, store_.PieceCount(),
        [&](const TextMatch& match) {
            if (!(match.from < from)) {
                outcome.match = match;
                return false;
            }
            if (!firstInLine) firstInLine = match;
            return true;
        },
        progress);
    if (!done) return {std::nullopt, true};
    if (outcome.match) return outcome;
    const auto first = [&](const TextMatch& match) {
        outcome.match = match;
        return false;
    };
    if (!Scan(0, lineStart, first, progress)) return {std::nullopt, true};
    if (!outcome.match) outcome.match = firstInLine;
    return outcome;
}

TextSearch::Outcome TextSearch::Previous(TextPlace before, const KeepGoing& keepGoing) const
{
    before = store_.Normalized(before);
    Progress progress{keepGoing, store_.ByteLengthBound()};
    Outcome outcome;
    const auto last = [&](const TextMatch& match) {
        outcome.match = match;
        return true;
    };
    // The place's line first, up to its last match before the place; where there is none, the
    // line's last match is where a wrap lands past the lines after it.
    const std::size_t line = store_.LineOfPiece(before.piece);
    std::optional<TextMatch> lastInLine;
    const bool done = Scan(
        LineStart(line), LineStart(line + 1),
        [&](const TextMatch& match) {
            if (match.from < before) return last(match);
            if (outcome.match) return false;
            lastInLine = match;
            return true;
        },
        progress);
    if (!done) return {std::nullopt, true};
    // Slices of lines going back, each twice the one before, each searched forwards.
    std::size_t end = line;
    for (std::size_t lines = 1024; end > 0 && !outcome.match; lines *= 2) {
        const std::size_t start = end > lines ? end - lines : 0;
        if (!Scan(LineStart(start), LineStart(end), last, progress)) return {std::nullopt, true};
        end = start;
    }
    if (outcome.match) return outcome;
    if (!Scan(LineStart(line + 1), store_.PieceCount(), last, progress)) return {std::nullopt, true};
    if (!outcome.match) outcome.match = lastInLine;
    return outcome;
}

std::optional<std::vector<TextMatch>> TextSearch::All(const KeepGoing& keepGoing) const
{
    Progress progress{keepGoing, store_.ByteLengthBound()};
    std::vector<TextMatch> matches;
    const bool done = Scan(
        0, store_.PieceCount(),
        [&](const TextMatch& match) {
            if (matches.empty() || !(match.from < matches.back().to)) matches.push_back(match);
            return true;
        },
        progress);
    if (!done) return std::nullopt;
    return matches;
}

bool TextSearch::Scan(std::size_t first, std::size_t end, const Found& found, Progress& progress) const
{
    if (text_.empty()) return true;
    bool goOn = true;  // what `found` said last
    const auto report = [&](const TextMatch& match) { return goOn = found(match); };

    // Whole lines as read whose bytes follow one another, searched at once.
    struct Run {
        std::size_t startByte = 0;
        std::size_t endByte = 0;
        std::optional<PieceCursor> first;
    } run;
    const auto flush = [&] {
        if (!run.first) return true;
        const Run done = std::exchange(run, Run{});
        const bool searched = !bytes_ || !goOn || SearchBytes(*done.first, SIZE_MAX, done.startByte, done.endByte, report, progress);
        progress.done += done.endByte - done.startByte;
        return searched;
    };
    const auto addBytes = [&](std::size_t from, std::size_t to, const PieceCursor& at) {
        if (run.first && run.endByte == from) {
            run.endByte = to;
            return true;
        }
        if (!flush()) return false;
        run = {from, to, at};
        return true;
    };

    PieceCursor at(store_, first);
    std::size_t sinceAsked = 0;
    while (at.piece < end && goOn) {
        const std::vector<TextPiece>& block = store_.PiecesOfBlock(at.block);
        if (at.AtBlockStart() && at.piece + block.size() <= end && store_.BlockIsAsRead(at.block)
            && (block.back().EndsLine() || at.piece + block.size() == store_.PieceCount())) {
            if (!addBytes(block.front().Offset(), block.back().EndOffset(), at)) return false;
            sinceAsked += block.size();
            at.NextBlock();
        } else {
            // One line: as read when its pieces are unedited and their bytes follow one another.
            const PieceCursor lineStart = at;
            bool asRead = true;
            std::size_t endByte = at.Get().IsEdited() ? 0 : at.Get().Offset();
            std::size_t count = 0;
            while (true) {
                const TextPiece& piece = at.Get();
                if (piece.IsEdited() || piece.Offset() != endByte) asRead = false;
                if (asRead) endByte = piece.EndOffset();
                const bool lineEnds = piece.EndsLine() || at.piece + 1 == store_.PieceCount();
                at.Next();
                ++count;
                if (lineEnds) break;
            }
            sinceAsked += count;
            if (asRead) {
                if (!addBytes(lineStart.Get().Offset(), endByte, lineStart)) return false;
            } else {
                if (!flush()) return false;
                if (goOn && !ScanUnits(lineStart, count, report, progress)) return false;
            }
        }
        if (sinceAsked >= 1 << 16) {
            sinceAsked = 0;
            if (!progress.Ask(0)) return false;
        }
    }
    return flush();
}

bool TextSearch::SearchBytes(const PieceCursor& first, std::size_t last, std::size_t startByte, std::size_t endByte, const Found& found,
    const Progress& progress) const
{
    const std::string_view bytes = store_.BytesAsRead();
    // Where a match starts or ends, in the first piece that holds it and does not end there
    // unless it ends its line or the text (or the stretch, then put right after). Units are
    // counted on from the last place found in the same piece where that begins a character.
    struct Walk {
        PieceCursor at;
        std::size_t byte = 0;
        std::size_t units = 0;
    };
    Walk starts{first};
    Walk ends{first};
    const auto placeOf = [&](Walk& walk, std::size_t byte) {
        bool moved = false;
        while (walk.at.piece < last) {
            // Whole blocks that end before the byte at once; an edited last piece tells nothing.
            const std::vector<TextPiece>& block = store_.PiecesOfBlock(walk.at.block);
            const std::size_t toBlockEnd = block.size() - 1 - walk.at.index;
            if (toBlockEnd > 0 && walk.at.piece + toBlockEnd < last && walk.at.block + 1 < store_.BlockCount() && !block.back().IsEdited()
                && block.back().EndOffset() <= byte) {
                walk.at.NextBlock();
                moved = true;
                continue;
            }
            const TextPiece& piece = walk.at.Get();
            const std::size_t end = std::size_t{piece.Offset()} + piece.ByteLength();
            if (byte < end || (byte == end && (piece.EndsLine() || walk.at.piece + 1 == store_.PieceCount()))) break;
            walk.at.Next();
            moved = true;
        }
        const TextPiece& piece = walk.at.Get();
        const std::size_t offset = piece.Offset();
        if (moved || walk.byte < offset || walk.byte > byte || !BeginsCharacter(bytes, offset, walk.byte, DatLeadBytes())) {
            walk.byte = offset;
            walk.units = 0;
        }
        walk.units += DecodeCp932(bytes.substr(walk.byte, byte - walk.byte)).size();
        walk.byte = byte;
        const TextPlace place{walk.at.piece, walk.units};
        return byte == offset + piece.ByteLength() && !piece.EndsLine() ? store_.Normalized(place) : place;
    };
    const std::size_t length = bytes_->Length();
    return bytes_->FindIn(
        bytes.substr(startByte, endByte - startByte),
        [&](std::size_t at) {
            const TextPlace from = placeOf(starts, startByte + at);
            return found({from, placeOf(ends, startByte + at + length)});
        },
        [&](std::size_t searched) { return progress.Ask(searched); });
}

bool TextSearch::ScanUnits(PieceCursor at, std::size_t count, const Found& found, Progress& progress) const
{
    // The line's units a piece at a time, keeping what a match may share with the next piece
    // and one unit before it, which tells whether a match would part a surrogate pair.
    std::u16string window;
    struct Part {
        std::size_t piece;
        std::ptrdiff_t start;
    };
    std::vector<Part> parts;
    std::size_t searched = 0;
    const Qt::CaseSensitivity sensitivity = caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool lastPiece = false;
    bool goOn = true;
    // Places as the store normalises them: the end of a piece that does not end its line is the
    // start of the next.
    const auto placeOf = [&](std::size_t position) {
        auto part = parts.end() - 1;
        while (part != parts.begin() && part->start > static_cast<std::ptrdiff_t>(position)) --part;
        const auto unit = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(position) - part->start);
        if (part + 1 == parts.end() && position == window.size() && !lastPiece) return TextPlace{part->piece + 1, 0};
        return TextPlace{part->piece, unit};
    };
    const auto append = [&](const PieceCursor& piece, bool last) {
        parts.push_back({piece.piece, static_cast<std::ptrdiff_t>(window.size())});
        window += piece.Units();
        lastPiece = last;
    };
    // Reports the matches in the window from `searched` that start before `before`.
    const auto searchWindow = [&](std::size_t before) {
        const QStringView units(window);
        for (qsizetype found_at = units.indexOf(QStringView(text_), static_cast<qsizetype>(searched), sensitivity);
             found_at >= 0 && static_cast<std::size_t>(found_at) < before;
             found_at = units.indexOf(QStringView(text_), found_at + 1, sensitivity)) {
            const auto start = static_cast<std::size_t>(found_at);
            const std::size_t end = start + text_.size();
            if (start > 0 && IsLowSurrogate(window[start]) && IsHighSurrogate(window[start - 1])) continue;
            if (end < window.size() && IsLowSurrogate(window[end]) && IsHighSurrogate(window[end - 1])) continue;
            if (!found({placeOf(start), placeOf(end)})) return goOn = false;
        }
        return true;
    };
    const auto keepTail = [&] {
        searched = window.size() >= text_.size() ? window.size() - text_.size() + 1 : 0;
        if (searched <= 1) return;
        const std::size_t drop = searched - 1;
        window.erase(0, drop);
        searched -= drop;
        for (Part& part : parts) part.start -= static_cast<std::ptrdiff_t>(drop);
        while (parts.size() > 1 && parts[1].start <= 0) parts.erase(parts.begin());
    };
    for (std::size_t k = 0; k < count;) {
        // Unedited pieces whose bytes follow one another are searched in their bytes, and in units
        // only where they meet the rest of the line: the first and the last pieces of the stretch
        // that hold a match's worth of units (a unit takes at most two bytes).
        const std::size_t enough = 2 * text_.size();
        std::size_t stretch = 0;
        std::size_t startByte = at.Get().IsEdited() ? 0 : at.Get().Offset();
        std::size_t endByte = startByte;
        std::size_t head = 0;  // pieces
        std::size_t stretchBytes = 0;  // line break included
        if (bytes_ && text_.size() < 512) {
            for (PieceCursor walk = at; k + stretch < count && !walk.Get().IsEdited() && walk.Get().Offset() == endByte; walk.Next()) {
                endByte = std::size_t{walk.Get().Offset()} + walk.Get().ByteLength();
                stretchBytes += BytesBound(walk.Get());
                ++stretch;
                if (head == 0 && endByte - startByte >= enough) head = stretch;
            }
        }
        // The tail starts at the last piece that begins `enough` bytes or more before the end.
        std::size_t tail = 0;
        std::size_t skipped = 0;  // pieces before the tail
        if (head > 0) {
            PieceCursor walk = at;
            for (std::size_t i = 0; i < stretch && endByte - walk.Get().Offset() >= enough; ++i, walk.Next()) skipped = i;
            tail = stretch - skipped;
        }
        if (head == 0 || head > skipped) {
            append(at, k + 1 == count);
            if (!searchWindow(SIZE_MAX)) return true;
            progress.done += BytesBound(at.Get());
            keepTail();
            at.Next();
            ++k;
            continue;
        }
        const PieceCursor first = at;
        const std::size_t stretchStart = window.size();
        for (std::size_t i = 0; i < head; ++i, at.Next()) append(at, false);
        if (!searchWindow(stretchStart)) return true;
        const auto report = [&](const TextMatch& match) { return goOn = found(match); };
        if (!SearchBytes(first, first.piece + stretch - 1, startByte, endByte, report, progress)) return false;
        if (!goOn) return true;
        progress.done += stretchBytes;
        // The tail's units, for the matches that go on past the stretch.
        for (std::size_t i = head; i < skipped; ++i) at.Next();
        window.clear();
        parts.clear();
        for (std::size_t i = 0; i < tail; ++i, at.Next()) append(at, k + stretch == count && i + 1 == tail);
        k += stretch;
        searched = window.size() - (text_.size() - 1);
        keepTail();
    }
    return true;
}
