#pragma once

#include "editor/store/text_store.h"
#include "editor/view/row_map.h"

#include <utility>

// The caret and the selection's anchor, in the text as the row map shows it, and where the keys
// and clicks move them. It knows no widget: the editor hands it the row map, told the font and
// the room, and shows what it decided.
class Caret {
public:
    enum class Move {
        NextChar,
        PreviousChar,
        PreviousCodePoint,
        NextWord,
        PreviousWord,
        NextRow,
        PreviousRow,
        RowStart,
        RowEnd,
        TextStart,
        TextEnd,
        NextPage,
        PreviousPage
    };

    explicit Caret(const TextStore& store) : store_(store) { }

    // The row map lays out the input method's preedit at this place, so it keeps a reference.
    const TextPlace& Place() const { return caret_; }
    TextPlace Anchor() const { return anchor_; }
    TextPlace SelectionStart() const { return std::min(anchor_, caret_); }
    TextPlace SelectionEnd() const { return std::max(anchor_, caret_); }
    bool HasSelection() const { return store_.Normalized(anchor_) != store_.Normalized(caret_); }

    // A selection set anew: vertical moves after it aim at the caret's own column.
    void Select(TextPlace anchor, TextPlace caret);
    // The caret moved, and the anchor with it unless the selection is extended.
    void MoveTo(TextPlace place, bool select);
    // As MoveTo, a vertical move going on: the column it aims at is kept.
    void MoveVertically(TextPlace place, bool select);
    // Before a page's move: vertical moves aim at the column the first of them started from.
    void AimVertically(const RowMap& rows);
    // A key's move of the caret (pages aside, which move the view too), selecting or not.
    void Go(const RowMap& rows, Move move, bool select);

    // Where a move takes a place (pages aside: a place stays).
    TextPlace Moved(const RowMap& rows, TextPlace place, Move move) const;
    // The word a double click selects, from the place nearest the point and the character under
    // it; or the line with its line break.
    void SelectWordAt(const RowMap& rows, TextPlace place, TextPlace under);
    void SelectLineAt(const RowMap& rows, TextPlace place);

private:
    bool WordGoesOnInNextPart(const RowMap::Paragraph& paragraph) const;

    const TextStore& store_;
    TextPlace caret_;
    TextPlace anchor_;
    qreal wantedX_ = -1;  // where vertical moves aim, kept while they go on
};
