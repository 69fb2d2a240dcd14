#pragma once

#include "editor/line_layout.h"
#include "editor/store/text_store.h"
#include "editor/view/row_corrections.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The text's rows as the editor shows them: its lines, and the parts of lines too long to lay out
// at once, laid out at a width in a font, with the input method's preedit text at the caret. Only
// the lines asked about are laid out; the rows of the others are estimated from their lengths,
// and each estimate is corrected once its line is laid out going up through it. It knows nothing
// of the widget that shows it: the editor tells it the font and the room the text has.
//
// The rows of a long line flow on across its parts as if it were laid out whole: a part starts
// where the last row of the part before ended, within a piece where that row ends there, and
// goes on past its cut to the end of the row that holds the cut. A part not reached from the one
// before (a jump into the line) starts at its cut, and moves to where the part before ends once
// that is laid out.
class RowMap {
public:
    // A line, or a part of a line too long to lay out at once, laid out as one: the pieces from
    // `first` on, where each starts in its text (the first before it, where the paragraph starts
    // within that piece), and where its text ends: its line's end, or where the next paragraph
    // of its line starts, within its last piece or at the start of the piece after.
    struct Paragraph {
        std::size_t first = 0;
        std::vector<int> starts;
        std::unique_ptr<LineLayout> layout;
        TextPlace end;
        bool goesOn = false;  // its line goes on in the next paragraph, which starts at `end`
        std::size_t End() const { return first + starts.size(); }
        TextPlace Start() const { return {first, static_cast<std::size_t>(-starts.front())}; }
        // The first piece of the paragraph after it (past the text's last piece at its end).
        std::size_t Next() const { return goesOn ? end.piece : End(); }
    };
    // A visual line: a row of a paragraph, which is named by its first piece.
    struct Row {
        std::size_t paragraph = 0;
        int row = 0;
        friend auto operator<=>(const Row&, const Row&) = default;
    };

    // The preedit text stands at `caret`, which the editor keeps.
    RowMap(const TextStore& store, const TextPlace& caret) : store_(store), caret_(caret) { }

    // The font and the room for the text, in pixels; a layout already made keeps its own.
    void SetFont(const QFont& font) { font_ = font; }
    void SetRoom(int width, int height)
    {
        width_ = width;
        height_ = height;
    }

    // The input method's text not yet committed, laid out at the caret, its formats, and where
    // its own caret is in it.
    const QString& Preedit() const { return preedit_; }
    void SetPreedit(QString text, QList<QTextLayout::FormatRange> formats, int caret)
    {
        preedit_ = std::move(text);
        preeditFormats_ = std::move(formats);
        preeditCaret_ = caret;
    }
    void ClearPreedit()
    {
        preedit_.clear();
        preeditFormats_.clear();
    }

    // The paragraph named by its first piece (for a name no longer in use, the one that holds
    // that piece's start), the one that holds a place (where one paragraph ends and the next
    // starts, the next), and the one that ends where a paragraph starts (the line's last before
    // a line's first). A paragraph stays valid until layouts are dropped or the text is edited,
    // even where one laid out before it since has moved it.
    Paragraph& ParagraphAt(std::size_t first) const;
    Paragraph& ParagraphOf(TextPlace place) const;
    Paragraph& ParagraphBefore(const Paragraph& paragraph) const;
    bool HoldsPreedit(const Paragraph& paragraph) const;
    // Where a place stands in a paragraph's layout, which holds the preedit text at the caret
    // (before the paragraph, its start; after it, its end); and back, kept within the text
    // whatever Qt gave.
    int PositionIn(const Paragraph& paragraph, TextPlace place) const;
    TextPlace PlaceIn(const Paragraph& paragraph, int position) const;
    // Where the caret is drawn in its line's layout: within the preedit text while there is one.
    int DrawnCaretUnit(const Paragraph& paragraph) const;
    // Whether a paragraph is a part of a long line after its first.
    bool GoesOnFromThePartBefore(const Paragraph& paragraph) const;

    // Layouts are dropped, and made again as asked for; the corrections of the estimates and
    // where the parts of long lines start stay.
    void DropLayouts();
    // Layouts of lines out of view are dropped once there are many.
    void DropLayoutsIfMany();
    // Everything laid out and found is forgotten: a new text, width or font.
    void Forget();
    // After an edit at `changed`: the rows of the edited line before the change stay as they
    // were, and so do the lines and parts from `keptFrom` to it whose bounds the edit left as
    // they were, and the part that the edited one goes on from.
    void Edited(TextPlace changed, std::size_t keptFrom);

    LineLayout::Row RowLine(Row row) const;
    std::optional<Row> NextRow(Row row) const;
    std::optional<Row> PreviousRow(Row row) const;
    Row RowOf(TextPlace place) const;
    qreal RowHeight(Row row) const { return RowLine(row).line.height(); }
    // Where a place is across its row, from the row's left; and the place nearest a point that
    // far across a row between characters, or that of the character there, kept within the row.
    qreal XOf(TextPlace place) const;
    TextPlace PlaceAtX(Row row, qreal x, QTextLine::CursorPosition edge = QTextLine::CursorBetweenCharacters) const;
    // The top row at which the text's last row is at the bottom of the room, and at which
    // `bottom` is.
    Row LastTopRow() const;
    Row TopRowAbove(Row bottom) const;
    // Whether a row is within a few pages of the text's end, and whether the rows that fill the
    // room there are laid out or quick to lay out: otherwise the end is estimated.
    bool NearEnd(Row row) const;
    bool EndIsQuick() const;
    // After an edit or a new width, a top row that still exists, with the room full down to the
    // text's end where the text goes on that far.
    Row ClampedTop(Row top) const;
    // With `top` shown at the height `topY`: the row shown at a height, and that row's top, only
    // rows within a page of `top` looked at (below them, or the text, the last of them); and
    // where a row's top is, for rows within two pages of `top`.
    std::pair<Row, qreal> RowAtY(Row top, qreal topY, qreal y) const;
    std::optional<qreal> RowTop(Row top, qreal topY, Row row) const;

    int RowsPerPage() const;
    std::size_t CellsPerRow() const;
    // Rows before a row as estimated, and as found where lines and parts were laid out going up:
    // a scroll value that counts each row scrolled up through, the first row at 0; and back.
    int ScrollValueOf(Row row) const;
    Row RowOfScrollValue(int value) const;
    // The rows of the whole text as estimated and corrected so far.
    std::ptrdiff_t EstimatedRows() const;

private:
    // The rows that the lines and parts laid out whole before `paragraph` take beyond their
    // estimates, as found going up through them; and such a finding.
    std::ptrdiff_t RowCorrectionBefore(std::size_t paragraph) const { return rowCorrections_.Before(paragraph); }
    void CorrectRows(const Paragraph& paragraph) const;

    // The part of a long line as line_parts cuts it that holds a piece, and the piece after it;
    // and whether a line is laid out in parts.
    std::size_t CutBefore(std::size_t piece) const;
    std::size_t CutAfter(std::size_t piece) const;
    bool InParts(std::size_t lineStart) const;
    // Lays out the paragraph that starts at `start`, taking over what `kept` laid out before an
    // edit at `changed`; and the paragraph's end, where the next starts, as found.
    Paragraph& Make(TextPlace start, std::unique_ptr<LineLayout> kept = nullptr, TextPlace changed = {}) const;
    void Flowed(const Paragraph& paragraph) const;
    // Whether an edit at `changed` is within the first row of the paragraph that starts at
    // `start`, as laid out before it (where it was not laid out, it may be).
    bool EditedInFirstRow(TextPlace start, TextPlace changed) const;
    // A paragraph that starts elsewhere now: its layout is kept for those who hold it, and its
    // correction goes.
    void Retire(std::size_t first) const;

    const TextStore& store_;
    const TextPlace& caret_;
    QFont font_;
    int width_ = 1;
    int height_ = 1;

    QString preedit_;
    QList<QTextLayout::FormatRange> preeditFormats_;
    int preeditCaret_ = 0;

    mutable std::unordered_map<std::size_t, std::unique_ptr<Paragraph>> paragraphs_;
    mutable std::vector<std::unique_ptr<Paragraph>> retired_;
    // Where the paragraphs of long lines after their first start, as far as known: found going
    // on from the paragraph before, or at a cut where nothing before was known.
    mutable std::map<std::size_t, std::size_t> flowStarts_;
    mutable std::unordered_map<std::size_t, std::size_t> cutsBefore_;  // of pieces of long lines, found once
    mutable std::unordered_map<std::size_t, std::size_t> cutsAfter_;  // by the cut before
    mutable std::unordered_map<std::size_t, bool> inParts_;  // by line start
    mutable RowCorrections rowCorrections_;
};
