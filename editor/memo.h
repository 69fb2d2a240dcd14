#pragma once

#include "document/editor.h"
#include "editor/store/text_change.h"
#include "editor/store/text_store.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QTextLayout>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <unordered_map>

class QMenu;

// The multi-line editor. It holds the Shift_JIS bytes it was given and shows them as Unicode,
// decoding and laying out only the pieces of text in view, so a text of any size opens at once
// and every byte not edited comes back as it was. It wraps lines at its width, Enter starts a
// new line and Tab moves the focus on.
class TMemo : public QAbstractScrollArea, public Editor {
    Q_OBJECT
    Q_PROPERTY(int fontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(bool hideSelection READ HideSelection WRITE SetHideSelection)

public:
    // The file transfer takes no file of 2 GiB or more, and the store's offsets are 32 bits.
    static constexpr std::size_t MaximumTextBytes = (std::size_t{1} << 31) - 1;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    EditorText Text() const override;
    std::size_t TextLength() const override;
    std::vector<std::string_view> TextRuns(EditorText& room) const override;
    std::size_t Capacity() const override { return MaximumTextBytes; }
    bool Holds(const EditorText& text) const override;
    bool ReplaceText(EditorText&& text) override;
    void SetUpdateMode(bool on) override;
    void NotifyTextChanged() override;

    int FontHeight() const { return font().pixelSize(); }
    void SetFontHeight(int pixels);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide) { hideSelection_ = hide; }

    // Whether the text differs from when it was last read or written (SetUnmodified); undoing
    // back to that text counts as unchanged.
    bool IsModified() const { return !history_.isClean(); }
    void SetUnmodified() { history_.setClean(); }

    // The text as shown, its lines parted by LF. Positions count its UTF-16 units.
    QString toPlainText() const;
    int CaretPosition() const { return OffsetOf(caret_); }
    int AnchorPosition() const { return OffsetOf(anchor_); }
    void SetSelection(int anchor, int caret);
    QString SelectedText() const;
    // As if typed or pasted at the caret, in place of the selection.
    void insertPlainText(const QString& text);

    // For assistive tools: offsets into toPlainText() worked out without building it. Each walks
    // the text up to the offset.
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

    void undo()
    {
        KnowLengthBeforeChange();
        const int before = history_.index();
        history_.undo();
        if (history_.index() != before) emit Undone();
    }
    void redo()
    {
        KnowLengthBeforeChange();
        const int before = history_.index();
        history_.redo();
        if (history_.index() != before) emit Redone();
    }
    void cut();
    void copy();
    void paste();
    void selectAll();
    void DeleteSelection();

    QMenu* CreateStandardContextMenu();

    // For a journal of the edits: the undo history's step, and an edit told by Edited done again
    // the same way, so that typing merges and undoes as it did.
    int HistoryIndex() const { return history_.index(); }
    void ReplayEdit(TextPlace from, TextPlace to, const QString& units, bool typing) { Edit(from, to, units, typing); }
    // Runs `replay` (such edits, undo and redo) showing only the outcome: a journal's thousands
    // of edits lay nothing out on the way.
    void Replay(const std::function<void()>& replay);

signals:
    // The whole text was replaced.
    void Changed();
    // An edit, undo or redo changed part of the text.
    void ContentsChange(const TextChange& change);
    // An edit as it was asked for (places in the text before it, as the store cuts it), told
    // after it was done; then undo and redo as such, so that a replay takes every piece back
    // with its bytes.
    void Edited(TextPlace from, TextPlace to, const QString& units, bool typing);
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
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    // A visual line: one line of a piece's layout.
    struct Row {
        std::size_t piece = 0;
        int line = 0;
        friend auto operator<=>(const Row&, const Row&) = default;
    };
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

    // Layout
    QTextLayout& Layout(std::size_t piece) const;
    void DropLayouts();
    int LineCountOf(std::size_t piece) const { return Layout(piece).lineCount(); }
    std::optional<Row> NextRow(Row row) const;
    std::optional<Row> PreviousRow(Row row) const;
    Row RowOf(TextPlace place) const;
    qreal RowHeight(Row row) const;
    int CaretUnitInLayout(TextPlace place) const;
    qreal PieceTop(std::size_t piece) const;

    // Scrolling
    void ScrollRows(int rows);
    void ScrollToCaret() { ScrollToPlace(caret_); }
    void ScrollToPlace(TextPlace place);
    Row LastTopRow() const;
    void ClampTop();
    void SyncScrollBars();
    int RowsPerPage() const;

    // Places
    // The place nearest the point between characters, or that of the character under it.
    TextPlace PlaceAt(QPoint point, QTextLine::CursorPosition edge = QTextLine::CursorBetweenCharacters) const;
    QRect CaretRect() const;
    TextPlace Moved(TextPlace place, Move move) const;
    TextPlace Normalized(TextPlace place) const { return store_.Normalized(place); }
    TextPlace SelectionStart() const { return std::min(anchor_, caret_); }
    TextPlace SelectionEnd() const { return std::max(anchor_, caret_); }
    bool HasSelection() const { return Normalized(anchor_) != Normalized(caret_); }
    int OffsetOf(TextPlace place) const;
    // The place `offset` units into the text: before a surrogate pair it would part, or, as a
    // unit place, between its halves.
    TextPlace PlaceOfOffset(int offset) const;
    TextPlace UnitPlaceOfOffset(int offset) const;
    bool PartsPair(TextPlace place) const;
    QString UnitsBetween(TextPlace from, TextPlace to) const;

    // Editing
    void Edit(TextPlace from, TextPlace to, const QString& units, bool typing = false);
    void ShowEdited(TextPlace changed, TextPlace anchor, TextPlace caret);
    void MoveCaret(TextPlace place, bool select);
    void DeleteSelectionOr(Move move);
    void SelectWordAt(TextPlace place);
    void SelectLineAt(TextPlace place);
    void PasteFrom(QClipboard::Mode mode);
    void OfferSelection();
    bool HandleEditingKey(QKeyEvent* event);
    bool HandleMovingKey(QKeyEvent* event);
    void CaretChanged();
    void EndPreedit();
    void DrawByteMarks(QPainter& painter, std::size_t piece, QPointF origin) const;

    // Accessibility
    void KnowLengthBeforeChange();
    void TellTextChanged(TextPlace from, TextPlace to);
    void TellCaretMoved();

    TextStore store_;
    QUndoStack history_;
    TextPlace caret_;
    TextPlace anchor_;
    qreal wantedX_ = -1;  // where vertical moves aim, kept while they go on
    Row top_;
    bool syncingScrollBar_ = false;
    bool hideSelection_ = false;
    bool replaying_ = false;

    QString preedit_;
    QList<QTextLayout::FormatRange> preeditFormats_;
    int preeditCaret_ = 0;

    mutable std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> layouts_;
    QBasicTimer blinkTimer_;
    bool caretShown_ = true;
    int wheelSteps_ = 0;  // of the wheel, in 120ths of a row, not yet scrolled
    QBasicTimer dragScrollTimer_;
    QPoint dragPoint_;
    bool dragging_ = false;
    QBasicTimer tripleClickTimer_;
    QPoint doubleClickPoint_;

    // What assistive tools were last told: the text's length, the selection (anchor and caret,
    // forgotten when the text changes), whether there was one.
    int toldLength_ = -1;
    std::optional<std::pair<TextPlace, TextPlace>> toldSelection_;
    bool toldSelected_ = false;
};
