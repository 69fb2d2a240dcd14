#pragma once

#include "document/editor.h"
#include "editor/store/text_change.h"
#include "editor/store/text_store.h"
#include "line_layout.h"
#include "editor/view/caret.h"
#include "editor/view/code_page_glyphs.h"
#include "editor/view/row_map.h"
#include "editor/view/text_control.h"
#include "editor/store/text_edit.h"
#include "editor/store/text_search.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QTextLayout>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;

// The multi-line editor. It holds the Shift_JIS bytes it was given and shows them as Unicode,
// decoding and laying out only the pieces of text in view, so a text of any size opens at once
// and every byte not edited comes back as it was. It wraps lines at its width, Enter starts a
// new line and Tab moves the focus on.
// It is the widget: Qt's events turned into moves of its caret (view/caret) and edits by its text
// control (view/text_control), over the rows of its row map (view/row_map).
// Its own names are UpperCamel, as in the rest of the code; a name is Qt's lowerCamel only where
// it overrides a virtual of Qt's or stands in for the member of QPlainTextEdit with the same name
// and meaning (toPlainText, insertPlainText, undo, redo, cut, copy, paste, selectAll,
// createStandardContextMenu), so that code written for Qt's control reads the same.
class TMemo : public QAbstractScrollArea, public Editor, private TextControl::Listener {
    Q_OBJECT
    Q_PROPERTY(int fontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(bool hideSelection READ HideSelection WRITE SetHideSelection)

public:
    static constexpr std::size_t MaximumTextBytes = TextControl::MaximumTextBytes;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    EditorText Text() const override;
    std::size_t TextLength() const override;
    std::vector<std::string_view> TextRuns(EditorText& room) const override;
    void CheckReadBack() const override;
    std::size_t Capacity() const override { return control_.Capacity(); }
    // A capacity below the largest, so that a test of what happens there needs no text of 2 GiB.
    void LowerCapacity(std::size_t bytes) { control_.LowerCapacity(bytes); }
    bool Holds(const EditorText& text) const override;
    bool ReplaceText(EditorText&& text) override;
    std::unique_ptr<PreparedText> PrepareText(EditorText&& text) const override;
    bool ReplaceWithPrepared(std::unique_ptr<PreparedText> text) override;
    void SetUpdatesSuspended(bool suspended) override;
    void NotifyTextChanged() override;

    int FontHeight() const { return font().pixelSize(); }
    void SetFontHeight(int pixels);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide) { hideSelection_ = hide; }

    // Whether the text differs from when it was last read or written (SetUnmodified); undoing
    // back to that text counts as unchanged.
    bool IsModified() const { return control_.IsModified(); }
    void SetUnmodified() { control_.SetUnmodified(); }
    // The text is no file's, as one restored over a journal's own copy: it counts as changed
    // whatever is undone, until it is written.
    void SetNeverSaved() { control_.SetNeverSaved(); }

    // The text as shown, its lines parted by LF. Positions count its UTF-16 units.
    QString toPlainText() const;
    int CaretPosition() const { return OffsetOf(caret_.Place()); }
    int AnchorPosition() const { return OffsetOf(caret_.Anchor()); }
    void SetSelection(int anchor, int caret);
    QString SelectedText() const;
    // As if typed or pasted at the caret, in place of the selection.
    void insertPlainText(const QString& text);

    // For assistive tools: offsets into toPlainText(), found from the store's running sums
    // without building it.
    int PlainTextLength() const;
    QString PlainTextBetween(int start, int end) const;
    // The stretch of text around an offset, with the line break that ends it if any: the piece
    // laid out on its own, the row shown, or the whole line.
    enum class Stretch { Piece, Row, Line };
    std::pair<int, int> StretchAround(int offset, Stretch stretch) const;
    // The character's box in the viewport; empty where it is out of view.
    QRect OffsetRect(int offset) const;
    int OffsetAt(QPoint viewportPoint) const;
    void ScrollToOffset(int offset);
    // Through the normal editing path, as one undo step.
    void ReplacePlainText(int start, int end, const QString& text);
    // Where text dragged over the editor would be dropped, shown there as a caret, while it hovers.
    std::optional<int> DropPosition() const;
    // The selection moved to `offset` units into the text before the move, as one undo step, as
    // a selection dragged within the editor and dropped there moves; dropped within itself, it
    // stays where it is.
    void MoveSelectionTo(int offset);

    void undo()
    {
        if (control_.Undo()) emit Undone();
    }
    void redo()
    {
        if (control_.Redo()) emit Redone();
    }
    void cut();
    void copy();
    void paste();
    void selectAll();
    void DeleteSelection();

    QMenu* createStandardContextMenu();
    // Entries the window adds to the context menu, after the standard ones.
    void AddContextMenuActions(const QList<QAction*>& actions) { contextMenuActions_ += actions; }

    // For finding and replacing text: the store, the selection as places, and a selection so made.
    const TextStore& Store() const { return store_; }
    std::pair<TextPlace, TextPlace> SelectedPlaces() const { return {SelectionStart(), SelectionEnd()}; }
    void SelectPlaces(TextPlace anchor, TextPlace caret);
    // Scrolls as little as shows every row from `first` to `last`, or where they do not fit, as
    // many of them as fit from `first` on.
    void ShowPlaces(TextPlace first, TextPlace last)
    {
        ScrollToPlace(last);
        ScrollToPlace(first);
    }
    // Replaces every match of `text` with `replacement` (neither holding a line break) as one undo
    // step, the caret after the last replaced, the last match selected again once it is undone.
    // Returns how many it replaced; nullopt where keepGoing() stopped the search.
    std::optional<std::size_t> ReplaceAll(
        const std::u16string& text, bool caseSensitive, const std::u16string& replacement, const TextSearch::KeepGoing& keepGoing);

    // For a journal of the edits: the undo history's step, and an edit told by Edited done again
    // the same way, so that runs of edits merge and undo as they did.
    int HistoryIndex() const { return control_.HistoryIndex(); }
    void ReplayEdit(TextPlace from, TextPlace to, const QString& units, TextEdit::Run run) { Edit(from, to, units, run); }
    // Runs `replay` (such edits, undo and redo) showing only the outcome: a journal's thousands
    // of edits lay nothing out on the way.
    void Replay(const std::function<void()>& replay);
    // A step of the history made of several edits, told as StepOpened before them and StepClosed
    // after, never one inside another; for a replay to make the same step.
    void OpenStep() { control_.OpenStep(); }
    void CloseStep() { control_.CloseStep(); }
    bool StepIsOpen() const { return control_.StepIsOpen(); }

signals:
    // The whole text was replaced.
    void Changed();
    // An edit, undo or redo changed part of the text.
    void ContentsChange(const TextChange& change);
    // Something asked of the editor failed or was refused, and the text is as it was before.
    // Told once the event that failed is over, for the window to show.
    void Failed(std::exception_ptr failure);
    // An edit as it was asked for (places in the text before it, as lines and units, which no
    // cut of the text changes), told after it was done; then undo and redo as such, so that a
    // replay takes every piece back with its bytes.
    void Edited(LinePlace from, LinePlace to, const QString& units, TextEdit::Run run);
    // Every match replaced as asked, told after it was done.
    void ReplacedAll(const std::u16string& text, bool caseSensitive, const std::u16string& replacement);
    void StepOpened();
    void StepClosed();
    void Undone();
    void Redone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    // Runs an event's handling; a failure it raises is reported, never raised into Qt.
    template<typename Handling> void Guarded(Handling&& handling) const noexcept
    {
        try {
            handling();
        } catch (...) {
            Report(std::current_exception());
        }
    }
    void Report(std::exception_ptr failure) const noexcept;

    using Paragraph = RowMap::Paragraph;
    using Row = RowMap::Row;
    using Move = Caret::Move;
    // Room between the frame and the text, as Qt's own text controls leave.
    static constexpr int Margin = 4;

    // The widget (memo.cpp): places in the text and the viewport, the edits shown, the caret followed.
    // The place nearest the point between characters, or that of the character under it.
    TextPlace PlaceAt(QPoint point, QTextLine::CursorPosition edge = QTextLine::CursorBetweenCharacters) const;
    QRect CaretRect() const;
    TextPlace Moved(TextPlace place, Move move) const { return caret_.Moved(Rows(), place, move); }
    TextPlace Normalized(TextPlace place) const { return store_.Normalized(place); }
    TextPlace SelectionStart() const { return caret_.SelectionStart(); }
    TextPlace SelectionEnd() const { return caret_.SelectionEnd(); }
    bool HasSelection() const { return caret_.HasSelection(); }
    int OffsetOf(TextPlace place) const;
    // The place `offset` units into the text: before a surrogate pair it would part, or, as a
    // unit place, between its halves.
    TextPlace PlaceOfOffset(int offset) const;
    TextPlace UnitPlaceOfOffset(int offset) const;
    bool PartsPair(TextPlace place) const;
    QString UnitsBetween(TextPlace from, TextPlace to) const;
    // An edit that would take the text past the capacity is refused whole, and reported.
    void Edit(TextPlace from, TextPlace to, const QString& units, TextEdit::Run run = TextEdit::Run::None)
    {
        control_.Edit(from, to, units, run);
    }
    void InOneStep(const std::function<void()>& edits) { control_.InOneStep(edits); }
    // What the text control tells the widget: it shows the edit, and tells the signals.
    bool ChangesListened() const override;
    bool EditsListened() const override;
    void ShowEdited(TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change) override;
    void TellEdited(LinePlace from, LinePlace to, const QString& units, TextEdit::Run run) override { emit Edited(from, to, units, run); }
    void TellRefused() override;
    void TellStepOpened() override { emit StepOpened(); }
    void TellStepClosed() override { emit StepClosed(); }
    void MoveCaret(TextPlace place, bool select);
    // The caret as it moved: in view, blinking anew, and told.
    void FollowCaret();
    void CaretChanged();

    // Scrolling (memo_scrolling.cpp)
    // The row map, told first the font and the room the text has now.
    RowMap& Rows() const;
    void LayOutAhead();
    void ScrollRows(int rows);
    void ScrollToCaret() { ScrollToPlace(caret_.Place()); }
    void ScrollToPlace(TextPlace place);
    // Lays the text out anew at a new width or in a new font.
    void Rewrap();
    void SyncScrollBars();
    void ScrollBarAction(int action);
    bool ScrollPage(bool down);
    void MovePage(bool down, bool select);
    // Where the top row's top is in Qt's own text control, which shows its top margin only above
    // the text's first row.
    qreal QtsTopY() const;

    // Painting (memo_paint.cpp)
    void DrawByteMarks(QPainter& painter, const LineLayout::Row& row, QPointF origin) const;

    // Keys and the mouse (memo_input.cpp)
    bool HandleEditingKey(QKeyEvent* event);
    bool HandleMovingKey(QKeyEvent* event);
    void DeleteSelectionOr(Move move);
    void SelectWordAt(QPoint point);
    void SelectLineAt(TextPlace place);

    // The clipboard (memo_clipboard.cpp)
    void PasteFrom(QClipboard::Mode mode);
    void OfferSelection();

    // Dragged text (memo_drop.cpp)
    void StartDrag();
    void ShowDropCaret(QPoint point);
    void HideDropCaret();
    void ScrollTowardDrop();

    // Input methods (memo_input_method.cpp)
    void EndPreedit();
    QVariant InputMethodAnswer(Qt::InputMethodQuery query) const;

    // Accessibility (memo_accessibility.cpp)
    void TellTextChanged(const std::optional<TextChange>& change);
    void TellCaretMoved();

    TextStore store_;
    TextControl control_{store_, *this};
    Caret caret_{store_};
    Row top_;
    mutable RowMap rows_{store_, caret_.Place()};
    // Where the caret's row was in the view, as Qt's own control measures it, when paging began,
    // kept while pages are turned and the caret stays where the last page put it.
    std::optional<std::pair<TextPlace, qreal>> pageCaretY_;
    bool hideSelection_ = false;
    bool replaying_ = false;

    QList<QAction*> contextMenuActions_;
    QBasicTimer blinkTimer_;
    bool caretShown_ = true;
    int wheelSteps_ = 0;  // of the wheel, in 120ths of a row, not yet scrolled
    QBasicTimer dragScrollTimer_;
    QPoint dragPoint_;
    bool dragging_ = false;
    std::optional<QPoint> pressInSelection_;  // a press that starts a drag of the selection if the mouse moves on
    QBasicTimer tripleClickTimer_;
    QPoint doubleClickPoint_;
    std::optional<QPoint> dropPoint_;  // of text dragged over the editor, while it hovers
    QBasicTimer dropScrollTimer_;
    // Loads the code page's glyphs and lays out the rest of the top line while the user reads.
    QBasicTimer layoutAheadTimer_;
    CodePageGlyphs glyphs_;

    // What assistive tools were last told: the selection (anchor and caret, forgotten when the
    // text changes), whether there was one.
    std::optional<std::pair<TextPlace, TextPlace>> toldSelection_;
    bool toldSelected_ = false;
};
