// What the user does to the editor: keys, the mouse, the clipboard, the context menu and input methods.
#include "memo.h"

#include "clipboard_text.h"
#include "cp932/surrogates.h"
#include "text_boundaries.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyleHints>

namespace {

// Text a key gives that is typed into the text; control characters are not (Tab moves the focus).
bool IsTypedText(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers control = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (control == Qt::ControlModifier || control == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse || (first.isHighSurrogate() && text.size() > 1);
}

QString ShortcutText(QKeySequence::StandardKey key)
{
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)) return {};
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

// Moves -----------------------------------------------------------------------------------------

TextPlace TMemo::Moved(TextPlace place, Move move) const
{
    // Row moves start from the row the place is shown on: the end of a part of a long line is
    // shown at the end of that part's last row, not at the start of the next part.
    const TextPlace shown = place;
    place = Normalized(place);
    const std::size_t last = store_.PieceCount() - 1;
    const auto length = [this](std::size_t piece) { return store_.UnitLength(piece); };
    const auto endsLine = [this](std::size_t piece) { return store_.Piece(piece).EndsLine(); };
    switch (move) {
    case Move::NextChar: {
        const Paragraph& paragraph = Rows().ParagraphOf(place.piece);
        const int at = Rows().PositionIn(paragraph, place);
        if (at < paragraph.layout->Text().size()) return Normalized(Rows().PlaceIn(paragraph, paragraph.layout->NextCursorPosition(at)));
        return place.piece < last ? TextPlace{place.piece + 1, 0} : place;
    }
    case Move::PreviousChar: {
        const Paragraph& paragraph = Rows().ParagraphOf(place.piece);
        const int at = Rows().PositionIn(paragraph, place);
        if (at > 0) return Rows().PlaceIn(paragraph, paragraph.layout->PreviousCursorPosition(at));
        if (place.piece == 0) return place;
        if (endsLine(place.piece - 1)) return {place.piece - 1, length(place.piece - 1)};
        const Paragraph& before = Rows().ParagraphOf(place.piece - 1);
        return Rows().PlaceIn(before, before.layout->PreviousCursorPosition(static_cast<int>(before.layout->Text().size())));
    }
    case Move::NextWord: {
        // From a line end to the next line's start; from the last word of a line to its end.
        const Paragraph& paragraph = Rows().ParagraphOf(place.piece);
        const QString& text = paragraph.layout->Text();
        const int at = Rows().PositionIn(paragraph, place);
        if (at == text.size()) return place.piece < last ? TextPlace{place.piece + 1, 0} : place;
        const qsizetype next = NextWordStart(text, at);
        if (next == text.size() && WordGoesOnInNextPart(paragraph)) return Moved({paragraph.End(), 0}, Move::NextWord);
        return Normalized(Rows().PlaceIn(paragraph, static_cast<int>(next)));
    }
    case Move::PreviousCodePoint: {
        // A whole character: a surrogate pair, a byte mark, or the line break before the place.
        if (place.unit == 0) return Moved(place, Move::PreviousChar);
        const std::u16string units = store_.Units(place.piece);
        return {place.piece, place.unit - (SplitsSurrogatePair(units, place.unit - 1) ? 2 : 1)};
    }
    case Move::PreviousWord: {
        // From a line start to the line end before it.
        if (place.unit == 0 && place.piece > 0 && endsLine(place.piece - 1)) return {place.piece - 1, length(place.piece - 1)};
        if (place.unit == 0 && place.piece > 0 && Rows().ParagraphStart(place.piece) == place.piece)
            place = {place.piece - 1, length(place.piece - 1)};
        const Paragraph& paragraph = Rows().ParagraphOf(place.piece);
        const int position = Rows().PositionIn(paragraph, place);
        const qsizetype at = PreviousWordStart(paragraph.layout->Text(), position);
        const bool goesOn = Rows().GoesOnFromThePartBefore(paragraph) && WordGoesOnInNextPart(Rows().ParagraphOf(paragraph.first - 1));
        if (at == 0 && position > 0 && goesOn) return Moved({paragraph.first, 0}, Move::PreviousWord);
        return Rows().PlaceIn(paragraph, static_cast<int>(at));
    }
    case Move::NextRow:
    case Move::PreviousRow: {
        // On the first or the last row the caret stays, as in Qt's own text controls.
        const auto target = move == Move::NextRow ? Rows().NextRow(Rows().RowOf(shown)) : Rows().PreviousRow(Rows().RowOf(shown));
        if (!target) return shown;
        return Rows().PlaceAtX(*target, wantedX_ >= 0 ? wantedX_ : Rows().XOf(shown));
    }
    case Move::RowStart: {
        const Row row = Rows().RowOf(shown);
        return Rows().PlaceIn(Rows().ParagraphAt(row.paragraph), Rows().RowLine(row).Start());
    }
    case Move::RowEnd: {
        const Row row = Rows().RowOf(shown);
        const Paragraph& paragraph = Rows().ParagraphAt(row.paragraph);
        const LineLayout::Row line = Rows().RowLine(row);
        int end = line.End();
        // A wrapped row that ends in a space ends before it, as in Qt's own text controls.
        if (paragraph.layout->HasRow(row.row + 1) && end > line.Start() && paragraph.layout->Text().at(end - 1).isSpace()) --end;
        return Rows().PlaceIn(paragraph, end);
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
bool TMemo::WordGoesOnInNextPart(const Paragraph& paragraph) const
{
    const QString& text = paragraph.layout->Text();
    if (text.isEmpty() || paragraph.End() >= store_.PieceCount() || store_.Piece(paragraph.End() - 1).EndsLine()) return false;
    const std::u16string next = store_.Units(paragraph.End());
    return WordMoveGoesOn(text, next);
}

// Keys ------------------------------------------------------------------------------------------

bool TMemo::HandleEditingKey(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) || event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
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
        DeleteSelectionOr(Move::PreviousCodePoint);
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        DeleteSelectionOr(Move::PreviousWord);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        DeleteSelectionOr(Move::NextWord);
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator)) {
        Edit(SelectionStart(), SelectionEnd(), QStringLiteral("\n"));
    } else {
        return false;
    }
    return true;
}

bool TMemo::HandleMovingKey(QKeyEvent* event)
{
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
        if (!select && !event->matches(move.move)) continue;
        Move to = move.to;
        // Selecting down from the last row goes on to the text's end, and up from the first to its
        // start, as in Qt's own text controls; the caret alone stays.
        if (select && to == Move::NextRow && !Rows().NextRow(Rows().RowOf(caret_))) to = Move::TextEnd;
        if (select && to == Move::PreviousRow && !Rows().PreviousRow(Rows().RowOf(caret_))) to = Move::TextStart;
        const bool vertical = to == Move::NextRow || to == Move::PreviousRow || to == Move::NextPage || to == Move::PreviousPage;
        if (vertical && wantedX_ < 0) wantedX_ = Rows().XOf(caret_);
        if (!vertical) wantedX_ = -1;
        const qreal keptX = wantedX_;
        // Left and Right end a selection at its edge, as in Qt's own text controls.
        if (to == Move::NextPage || to == Move::PreviousPage)
            MovePage(to == Move::NextPage, select);
        else if (!select && HasSelection() && (to == Move::NextChar || to == Move::PreviousChar))
            MoveCaret(to == Move::NextChar ? SelectionEnd() : SelectionStart(), false);
        else
            MoveCaret(Moved(caret_, to), select);
        wantedX_ = keptX;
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
    const TextPlace moved = Moved(caret_, move);
    const auto run = move == Move::PreviousCodePoint ? TextEdit::Run::Backspace
        : move == Move::NextChar                     ? TextEdit::Run::Delete
                                                     : TextEdit::Run::None;
    Edit(std::min(caret_, moved), std::max(caret_, moved), {}, run);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    Guarded([&] {
        EndPreedit();
        if (HandleEditingKey(event) || HandleMovingKey(event)) {
            event->accept();
        } else if (IsTypedText(*event)) {
            Edit(SelectionStart(), SelectionEnd(), event->text(), TextEdit::Run::Typing);
            event->accept();
        } else {
            event->ignore();
        }
    });
}

// Clipboard -------------------------------------------------------------------------------------

void TMemo::cut()
{
    copy();
    DeleteSelection();
}

void TMemo::copy()
{
    if (HasSelection())
        QGuiApplication::clipboard()->setMimeData(new ClipboardText(store_.StretchBetween(SelectionStart(), SelectionEnd())));
}

void TMemo::paste()
{
    PasteFrom(QClipboard::Clipboard);
}

// Only text is pasted, through the normal editing path, and nothing at all when the clipboard
// holds none: with no clipboard owner, Qt may give no data at all.
void TMemo::PasteFrom(QClipboard::Mode mode)
{
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (!text.isEmpty()) insertPlainText(text);
}

void TMemo::selectAll()
{
    anchor_ = {0, 0};
    caret_ = Moved(caret_, Move::TextEnd);
    wantedX_ = -1;
    CaretChanged();
    viewport()->update();
    OfferSelection();
}

// Where the window system has a primary selection (X11, and Wayland where the compositor has
// one), the selected text is offered there.
void TMemo::OfferSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && HasSelection())
        clipboard->setMimeData(new ClipboardText(store_.StretchBetween(SelectionStart(), SelectionEnd())), QClipboard::Selection);
}

// Mouse -----------------------------------------------------------------------------------------

void TMemo::mousePressEvent(QMouseEvent* event)
{
    Guarded([&] {
        EndPreedit();
        if (event->button() != Qt::LeftButton) return;
        if (tripleClickTimer_.isActive()
            && (event->position().toPoint() - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
            SelectLineAt(PlaceAt(event->position().toPoint()));
            return;
        }
        const TextPlace place = Normalized(PlaceAt(event->position().toPoint()));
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
            pressInSelection_.reset();
            StartDrag();
            return;
        }
        if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
        dragPoint_ = event->position().toPoint();
        const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height();
        if (outside && !dragScrollTimer_.isActive()) dragScrollTimer_.start(50, this);
        if (!outside) dragScrollTimer_.stop();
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
            OfferSelection();
        } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            MoveCaret(PlaceAt(event->position().toPoint()), false);
            PasteFrom(QClipboard::Selection);
        }
    });
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    Guarded([&] {
        if (event->button() != Qt::LeftButton) return;
        SelectWordAt(event->position().toPoint());
        doubleClickPoint_ = event->position().toPoint();
        tripleClickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    });
}

// As in Qt's own text controls, from the place nearest the point, not the character under it.
void TMemo::SelectWordAt(QPoint point)
{
    const TextPlace place = PlaceAt(point);
    const Paragraph& paragraph = Rows().ParagraphOf(place.piece);
    const QString& text = paragraph.layout->Text();
    const int at = Rows().PositionIn(paragraph, place);
    const int under = Rows().PositionIn(paragraph, PlaceAt(point, QTextLine::CursorOnCharacter));
    const auto [start, end] = WordAround(text, at, under);
    anchor_ = Rows().PlaceIn(paragraph, static_cast<int>(start));
    MoveCaret(Rows().PlaceIn(paragraph, static_cast<int>(end)), true);
    OfferSelection();
}

void TMemo::SelectLineAt(TextPlace place)
{
    const auto [first, last] = store_.PiecesOfLine(place.piece);
    anchor_ = {first, 0};
    // The line's break goes with it, as in Qt's own text controls.
    MoveCaret(Moved({last, store_.UnitLength(last)}, Move::NextChar), true);
    OfferSelection();
}

void TMemo::wheelEvent(QWheelEvent* event)
{
    Guarded([&] {
        // A fine wheel or a touchpad sends small steps, which add up to whole rows.
        wheelSteps_ += event->angleDelta().y() * QApplication::wheelScrollLines();
        const int rows = wheelSteps_ / 120;
        wheelSteps_ -= rows * 120;
        if (rows != 0) ScrollRows(-rows);
        event->accept();
    });
}

// The wheel over the scroll bar scrolls by rows too.
bool TMemo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != static_cast<QObject*>(verticalScrollBar()) || event->type() != QEvent::Wheel)
        return QAbstractScrollArea::eventFilter(watched, event);
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
}

void TMemo::timerEvent(QTimerEvent* event)
{
    Guarded([&] {
        if (event->timerId() == blinkTimer_.timerId()) {
            caretShown_ = !caretShown_;
            viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
        } else if (event->timerId() == dragScrollTimer_.timerId()) {
            ScrollRows(dragPoint_.y() < 0 ? -1 : 1);
            MoveCaret(PlaceAt(dragPoint_), true);
        } else if (event->timerId() == dropScrollTimer_.timerId()) {
            ScrollTowardDrop();
        } else if (event->timerId() == layoutAheadTimer_.timerId()) {
            LayOutAhead();
        } else if (event->timerId() == tripleClickTimer_.timerId()) {
            tripleClickTimer_.stop();
        } else {
            QAbstractScrollArea::timerEvent(event);
        }
    });
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    Guarded([&] {
        QAbstractScrollArea::focusInEvent(event);
        CaretChanged();
        viewport()->update();
    });
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    Guarded([&] {
        QAbstractScrollArea::focusOutEvent(event);
        blinkTimer_.stop();
        viewport()->update();
    });
}

// Context menu ----------------------------------------------------------------------------------

// The standard entries of a text control, in the texts Qt's own translations give them.
QMenu* TMemo::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, const char* name, QKeySequence::StandardKey key, bool enabled, auto slot) {
        const QString shortcut = key == QKeySequence::UnknownKey ? QString() : ShortcutText(key);
        QAction* action = menu->addAction(
            QCoreApplication::translate("QWidgetTextControl", text) + shortcut, this, [this, slot] { Guarded([&] { (this->*slot)(); }); });
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
    };
    const bool hasText = store_.PieceCount() > 1 || !store_.Units(0).empty();
    add("&Undo", "edit-undo", QKeySequence::Undo, history_.canUndo(), &TMemo::undo);
    add("&Redo", "edit-redo", QKeySequence::Redo, history_.canRedo(), &TMemo::redo);
    menu->addSeparator();
    add("Cu&t", "edit-cut", QKeySequence::Cut, HasSelection(), &TMemo::cut);
    add("&Copy", "edit-copy", QKeySequence::Copy, HasSelection(), &TMemo::copy);
    add("&Paste", "edit-paste", QKeySequence::Paste, HasTextToPaste(QGuiApplication::clipboard()->mimeData()), &TMemo::paste);
    add("Delete", "edit-delete", QKeySequence::UnknownKey, HasSelection(), &TMemo::DeleteSelection);
    menu->addSeparator();
    add("Select All", "select-all", QKeySequence::SelectAll, hasText, &TMemo::selectAll);
    if (!contextMenuActions_.isEmpty()) {
        menu->addSeparator();
        menu->addActions(contextMenuActions_);
    }
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    Guarded([&] {
        QMenu* menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    });
}

// Input methods ---------------------------------------------------------------------------------

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    Guarded([&] {
        rows_.ClearPreedit();
        Rows().DropLayouts();
        if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
            TextPlace from = SelectionStart();
            TextPlace to = SelectionEnd();
            if (event->replacementLength() > 0) {
                const Paragraph& paragraph = Rows().ParagraphOf(caret_.piece);
                const auto length = static_cast<int>(paragraph.layout->Text().size());
                const int start = std::clamp(Rows().PositionIn(paragraph, caret_) + event->replacementStart(), 0, length);
                from = Rows().PlaceIn(paragraph, start);
                to = Rows().PlaceIn(paragraph, std::min(length, start + event->replacementLength()));
            }
            Edit(from, to, event->commitString());
        }
        const QString preedit = event->preeditString();
        auto preeditCaret = static_cast<int>(preedit.size());
        QList<QTextLayout::FormatRange> preeditFormats;
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor) {
                preeditCaret = attribute.start;
                caretShown_ = attribute.length > 0;
            } else if (attribute.type == QInputMethodEvent::Selection) {
                // Counted from the start of the caret's line (or part of a line), as the
                // surrounding text is, after the commit.
                const Paragraph& paragraph = Rows().ParagraphOf(caret_.piece);
                const auto length = static_cast<int>(paragraph.layout->Text().size());
                const auto at = [&](int position) { return Rows().PlaceIn(paragraph, std::clamp(position, 0, length)); };
                SelectPlaces(at(attribute.start), at(attribute.start + attribute.length));
            } else if (attribute.type == QInputMethodEvent::TextFormat) {
                const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
                if (format.isValid()) preeditFormats.append({attribute.start, attribute.length, format});
            }
        }
        rows_.SetPreedit(preedit, std::move(preeditFormats), preeditCaret);
        Rows().DropLayouts();
        viewport()->update();
        // The candidate window follows the preedit's caret.
        if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
        event->accept();
    });
}

// Asks the input method to commit its preedit before the caret moves; what it leaves is dropped,
// so that places in the layouts are places in the text again.
void TMemo::EndPreedit()
{
    if (rows_.Preedit().isEmpty()) return;
    QGuiApplication::inputMethod()->commit();
    if (rows_.Preedit().isEmpty()) return;
    rows_.ClearPreedit();
    Rows().DropLayouts();
    viewport()->update();
}

// The surrounding text is the caret's line, or its part of a line too long to lay out at once.
QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    QVariant answer;
    Guarded([&] { answer = InputMethodAnswer(query); });
    return answer;
}

QVariant TMemo::InputMethodAnswer(Qt::InputMethodQuery query) const
{
    const Paragraph& paragraph = Rows().ParagraphOf(caret_.piece);
    const auto plain = [&](TextPlace place) { return paragraph.starts[place.piece - paragraph.first] + static_cast<int>(place.unit); };
    const int caret = plain(caret_);
    QString text = paragraph.layout->Text();
    if (Rows().HoldsPreedit(paragraph)) text.remove(caret, rows_.Preedit().size());
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return QRectF(CaretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
        return text;
    case Qt::ImCursorPosition:
        return caret;
    case Qt::ImAnchorPosition:
        // From the same start as the caret, wherever the anchor is.
        if (anchor_.piece >= paragraph.first && anchor_.piece < paragraph.End()) return plain(anchor_);
        return OffsetOf(anchor_) - OffsetOf({paragraph.first, 0});
    case Qt::ImCurrentSelection:
        return SelectedText();
    case Qt::ImTextBeforeCursor:
        return text.left(caret);
    case Qt::ImTextAfterCursor:
        return text.mid(caret);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
