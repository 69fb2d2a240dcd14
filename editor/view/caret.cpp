// Where the caret goes: moves by characters, words, rows and lines on the row map, and the word
// or line a click selects.
#include "caret.h"

#include "cp932/surrogates.h"
#include "editor/text_boundaries.h"

void Caret::Select(TextPlace anchor, TextPlace caret)
{
    anchor_ = anchor;
    caret_ = caret;
    wantedX_ = -1;
}

// Vertical moves keep the column they aim at themselves; any other move forgets it.
void Caret::MoveTo(TextPlace place, bool select)
{
    caret_ = place;
    if (!select) anchor_ = place;
    wantedX_ = -1;
}

void Caret::MoveVertically(TextPlace place, bool select)
{
    const qreal keptX = wantedX_;
    MoveTo(place, select);
    wantedX_ = keptX;
}

void Caret::AimVertically(const RowMap& rows)
{
    if (wantedX_ < 0) wantedX_ = rows.XOf(caret_);
}

void Caret::Go(const RowMap& rows, Move move, bool select)
{
    // Selecting down from the last row goes on to the text's end, and up from the first to its
    // start, as in Qt's own text controls; the caret alone stays.
    if (select && move == Move::NextRow && !rows.NextRow(rows.RowOf(caret_))) move = Move::TextEnd;
    if (select && move == Move::PreviousRow && !rows.PreviousRow(rows.RowOf(caret_))) move = Move::TextStart;
    const bool vertical = move == Move::NextRow || move == Move::PreviousRow;
    if (vertical) AimVertically(rows);
    const qreal keptX = vertical ? wantedX_ : -1;
    // Left and Right end a selection at its edge, as in Qt's own text controls.
    if (!select && HasSelection() && (move == Move::NextChar || move == Move::PreviousChar))
        MoveTo(move == Move::NextChar ? SelectionEnd() : SelectionStart(), false);
    else
        MoveTo(Moved(rows, caret_, move), select);
    wantedX_ = keptX;
}

TextPlace Caret::Moved(const RowMap& rows, TextPlace place, Move move) const
{
    // Row moves start from the row the place is shown on: the end of a part of a long line is
    // shown at the end of that part's last row, not at the start of the next part.
    const TextPlace shown = place;
    place = store_.Normalized(place);
    const std::size_t last = store_.PieceCount() - 1;
    const auto length = [this](std::size_t piece) { return store_.UnitLength(piece); };
    const auto endsLine = [this](std::size_t piece) { return store_.Piece(piece).EndsLine(); };
    switch (move) {
    case Move::NextChar: {
        const RowMap::Paragraph& paragraph = rows.ParagraphOf(place);
        const int at = rows.PositionIn(paragraph, place);
        if (at < paragraph.layout->Text().size())
            return store_.Normalized(rows.PlaceIn(paragraph, paragraph.layout->NextCursorPosition(at)));
        return place.piece < last ? TextPlace{place.piece + 1, 0} : place;
    }
    case Move::PreviousChar: {
        const RowMap::Paragraph& paragraph = rows.ParagraphOf(place);
        const int at = rows.PositionIn(paragraph, place);
        if (at > 0) return rows.PlaceIn(paragraph, paragraph.layout->PreviousCursorPosition(at));
        if (place.piece == 0) return place;
        if (endsLine(place.piece - 1)) return {place.piece - 1, length(place.piece - 1)};
        const RowMap::Paragraph& before = rows.ParagraphBefore(paragraph);
        return rows.PlaceIn(before, before.layout->PreviousCursorPosition(static_cast<int>(before.layout->Text().size())));
    }
    case Move::NextWord: {
        // From a line end to the next line's start; from the last word of a line to its end.
        const RowMap::Paragraph& paragraph = rows.ParagraphOf(place);
        const QString& text = paragraph.layout->Text();
        const int at = rows.PositionIn(paragraph, place);
        if (at == text.size()) return place.piece < last ? TextPlace{place.piece + 1, 0} : place;
        const qsizetype next = NextWordStart(text, at);
        if (next == text.size() && WordGoesOnInNextPart(paragraph)) return Moved(rows, paragraph.end, Move::NextWord);
        return store_.Normalized(rows.PlaceIn(paragraph, static_cast<int>(next)));
    }
    case Move::PreviousCodePoint: {
        // A whole character: a surrogate pair, a byte mark, or the line break before the place.
        if (place.unit == 0) return Moved(rows, place, Move::PreviousChar);
        const std::u16string units = store_.Units(place.piece);
        return {place.piece, place.unit - (SplitsSurrogatePair(units, place.unit - 1) ? 2 : 1)};
    }
    case Move::PreviousWord: {
        // From a line start to the line end before it.
        if (place.unit == 0 && place.piece > 0 && endsLine(place.piece - 1)) return {place.piece - 1, length(place.piece - 1)};
        // From a part's start, in the part before.
        const RowMap::Paragraph* of = &rows.ParagraphOf(place);
        int position = rows.PositionIn(*of, place);
        if (position == 0 && rows.GoesOnFromThePartBefore(*of)) {
            of = &rows.ParagraphBefore(*of);
            position = static_cast<int>(of->layout->Text().size());
        }
        const RowMap::Paragraph& paragraph = *of;
        const qsizetype at = PreviousWordStart(paragraph.layout->Text(), position);
        const bool goesOn = rows.GoesOnFromThePartBefore(paragraph) && WordGoesOnInNextPart(rows.ParagraphBefore(paragraph));
        if (at == 0 && position > 0 && goesOn) return Moved(rows, paragraph.Start(), Move::PreviousWord);
        return rows.PlaceIn(paragraph, static_cast<int>(at));
    }
    case Move::NextRow:
    case Move::PreviousRow: {
        // On the first or the last row the caret stays, as in Qt's own text controls.
        const auto target = move == Move::NextRow ? rows.NextRow(rows.RowOf(shown)) : rows.PreviousRow(rows.RowOf(shown));
        if (!target) return shown;
        return rows.PlaceAtX(*target, wantedX_ >= 0 ? wantedX_ : rows.XOf(shown));
    }
    case Move::RowStart: {
        const RowMap::Row row = rows.RowOf(shown);
        return rows.PlaceIn(rows.ParagraphAt(row.paragraph), rows.RowLine(row).Start());
    }
    case Move::RowEnd: {
        const RowMap::Row row = rows.RowOf(shown);
        const RowMap::Paragraph& paragraph = rows.ParagraphAt(row.paragraph);
        const LineLayout::Row line = rows.RowLine(row);
        int end = line.End();
        // A wrapped row that ends in a space ends before it, as in Qt's own text controls.
        if ((paragraph.layout->HasRow(row.row + 1) || paragraph.goesOn) && end > line.Start()
            && paragraph.layout->Text().at(end - 1).isSpace())
            --end;
        return rows.PlaceIn(paragraph, end);
    }
    case Move::TextStart:
        return {0, 0};
    case Move::TextEnd:
        return {last, length(last)};
    case Move::NextPage:
    case Move::PreviousPage:
        break;  // pages move the view too: MovePage
    }
    return place;
}

// Whether a paragraph is a part of a long line where a move by word goes on into the next part.
bool Caret::WordGoesOnInNextPart(const RowMap::Paragraph& paragraph) const
{
    const QString& text = paragraph.layout->Text();
    if (text.isEmpty() || !paragraph.goesOn) return false;
    const std::u16string next = store_.Units(paragraph.end.piece);
    return WordMoveGoesOn(text, QStringView(next).mid(static_cast<qsizetype>(std::min(paragraph.end.unit, next.size()))));
}

void Caret::SelectWordAt(const RowMap& rows, TextPlace place, TextPlace under)
{
    const RowMap::Paragraph& paragraph = rows.ParagraphOf(place);
    const QString& text = paragraph.layout->Text();
    const auto [start, end] = WordAround(text, rows.PositionIn(paragraph, place), rows.PositionIn(paragraph, under));
    Select(rows.PlaceIn(paragraph, static_cast<int>(start)), rows.PlaceIn(paragraph, static_cast<int>(end)));
}

void Caret::SelectLineAt(const RowMap& rows, TextPlace place)
{
    const auto [first, last] = store_.PiecesOfLine(place.piece);
    // The line's break goes with it, as in Qt's own text controls.
    Select({first, 0}, Moved(rows, {last, store_.UnitLength(last)}, Move::NextChar));
}
