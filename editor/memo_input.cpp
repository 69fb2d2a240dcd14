// What the user does to the editor with the keys and the mouse, as edits and moves of the caret.
#include "memo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

namespace {

// Text a key gives that is typed into the text; control characters are not (Tab moves the focus).
bool IsTypedText(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    // Format characters, such as the zero-width joiner, are not printable to QChar and would fail
    // the last test. They are taken before the modifiers are looked at, so they are typed even
    // with Ctrl+Shift held.
    if (first.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers control = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // Ctrl and Ctrl+Shift mark a command, but Ctrl+Alt passes, since some platforms report AltGr
    // that way and it types characters. Other modifiers, such as the keypad's, are masked out
    // above.
    if (control == Qt::ControlModifier || control == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    // A character outside the basic plane comes as two units, the first a surrogate that isPrint
    // refuses, so it needs a test of its own; a high surrogate alone is not typed.
    return first.isPrint() || first.category() == QChar::Other_PrivateUse || (first.isHighSurrogate() && text.size() > 1);
}

}  // namespace

// Keys ------------------------------------------------------------------------------------------

bool TMemo::HandleEditingKey(QKeyEvent* event)
{
    // The first match wins. A false return lets keyPressEvent try the key as a move and then as
    // typed text, so each branch that handles a key must end in the true below.
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) || event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
        // Ctrl+Y redoes even where the platform's own Redo is another key.
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Delete)) {
        DeleteSelectionOr(Move::NextChar);
    } else if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // Shift is tolerated, but any other modifier leaves the key to the word deletions below.
        // The move is PreviousCodePoint, not the PreviousChar of the moving keys, so where a
        // character is made of several code points, Backspace can take away less than a step left
        // passes over.
        DeleteSelectionOr(Move::PreviousCodePoint);
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        DeleteSelectionOr(Move::PreviousWord);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        DeleteSelectionOr(Move::NextWord);
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator)) {
        // Both kinds of Enter put in the same LF, in place of the selection if there is one.
        Edit(SelectionStart(), SelectionEnd(), QStringLiteral("\n"));
    } else {
        return false;
    }
    return true;
}

bool TMemo::HandleMovingKey(QKeyEvent* event)
{
    // Pairs a moving key with the key that selects over the same distance, so both share one Move.
    struct KeyMove {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move to;
    };
    static const KeyMove moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::NextRow},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::PreviousRow},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Move::TextStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::TextEnd},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::PreviousPage},
    };
    for (const KeyMove& move : moves) {
        const bool select = event->matches(move.select);
        // The selecting key is looked at first, and its result also decides below whether the
        // anchor stays behind.
        if (!select && !event->matches(move.move)) continue;
        if (move.to == Move::NextPage || move.to == Move::PreviousPage) {
            caret_.AimVertically(Rows());
            MovePage(move.to == Move::NextPage, select);
        } else {
            caret_.Go(Rows(), move.to, select);
            FollowCaret();
        }
        // Only a selecting key offers the selection; a plain move leaves the primary selection as
        // it was.
        if (select) OfferSelection();
        return true;
    }
    return false;
}

// Deletes the selection, or where there is none, what lies between the caret and where `move` takes it.
void TMemo::DeleteSelectionOr(Move move)
{
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const TextPlace caret = caret_.Place();
    const TextPlace moved = Moved(caret, move);
    const auto run = move == Move::PreviousCodePoint ? TextEdit::Run::Backspace
        : move == Move::NextChar                     ? TextEdit::Run::Delete
                                                     : TextEdit::Run::None;
    // A backward move ends before the caret, so the two places are put in text order for Edit. The
    // run tells it whether this was a Backspace or a Delete; word deletions belong to no run.
    Edit(std::min(caret, moved), std::max(caret, moved), {}, run);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    Guarded([&] {
        // Any composition in progress ends before the key is looked at, so edits and moves work on
        // the settled text.
        EndPreedit();
        if (HandleEditingKey(event) || HandleMovingKey(event)) {
            event->accept();
        } else if (IsTypedText(*event)) {
            Edit(SelectionStart(), SelectionEnd(), event->text(), TextEdit::Run::Typing);
            event->accept();
        } else {
            // An ignored key event is passed on by Qt to the parent widget, so keys the editor has
            // no use for can still work there.
            event->ignore();
        }
    });
}

// Mouse -----------------------------------------------------------------------------------------

void TMemo::mousePressEvent(QMouseEvent* event)
{
    Guarded([&] {
        EndPreedit();
        if (event->button() != Qt::LeftButton) return;
        // Qt has no triple-click event: the third click comes as a plain press, known by the timer
        // that the double click started and by its nearness. With a drag distance of 10, a press 3
        // pixels across and 4 down from the double click counts as 7 and selects the line.
        if (tripleClickTimer_.isActive()
            && (event->position().toPoint() - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
            SelectLineAt(PlaceAt(event->position().toPoint()));
            return;
        }
        const TextPlace place = Normalized(PlaceAt(event->position().toPoint()));
        // A press within the selection may begin a drag of its text, so the caret is left alone
        // until the pointer moves far enough or the button is released. A place at the very end of
        // the selection counts as outside, and Shift always extends instead.
        if (HasSelection() && !(event->modifiers() & Qt::ShiftModifier) && SelectionStart() <= place && place < SelectionEnd()) {
            pressInSelection_ = event->position().toPoint();
            return;
        }
        dragging_ = true;
        MoveCaret(place, event->modifiers() & Qt::ShiftModifier);
    });
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    Guarded([&] {
        if (pressInSelection_ && (event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - *pressInSelection_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, because StartDrag returns only when the drag is
            // over, and events handled meanwhile must not find the press still pending.
            pressInSelection_.reset();
            StartDrag();
            return;
        }
        if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
        dragPoint_ = event->position().toPoint();
        const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height();
        // Started only when idle: restarting it with each mouse move would keep putting off its
        // next tick.
        if (outside && !dragScrollTimer_.isActive()) dragScrollTimer_.start(50, this);
        if (!outside) dragScrollTimer_.stop();
        // Passing true keeps the anchor, so the selection stretches from where the press was to
        // the pointer.
        MoveCaret(PlaceAt(dragPoint_), true);
    });
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    Guarded([&] {
        dragScrollTimer_.stop();
        if (event->button() == Qt::LeftButton && pressInSelection_) {
            // A click in the selection, not a drag: the caret goes there.
            MoveCaret(PlaceAt(*pressInSelection_), false);
            pressInSelection_.reset();
        } else if (event->button() == Qt::LeftButton && dragging_) {
            dragging_ = false;
            // Offered once the button is up, not at each step of the drag.
            OfferSelection();
        } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            // Moving the caret first drops any selection, so the paste goes in at the pointer
            // rather than replacing selected text.
            MoveCaret(PlaceAt(event->position().toPoint()), false);
            PasteFrom(QClipboard::Selection);
        }
    });
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    Guarded([&] {
        // Qt sends this event in place of the second press, so dragging_ is not set and moving
        // with the button held does not stretch the selected word.
        if (event->button() != Qt::LeftButton) return;
        SelectWordAt(event->position().toPoint());
        // The point and the timer are what mousePressEvent checks to take the next press as a
        // third click.
        doubleClickPoint_ = event->position().toPoint();
        tripleClickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    });
}

void TMemo::SelectWordAt(QPoint point)
{
    // The point is resolved twice, the second time to the character under it, so the choice of
    // word can take into account both the caret place and the character pointed at.
    caret_.SelectWordAt(Rows(), PlaceAt(point), PlaceAt(point, QTextLine::CursorOnCharacter));
    FollowCaret();
    OfferSelection();
}

void TMemo::SelectLineAt(TextPlace place)
{
    caret_.SelectLineAt(Rows(), place);
    // The caret was set directly, so bringing it into view and offering the new selection have to
    // be asked for here.
    FollowCaret();
    OfferSelection();
}
