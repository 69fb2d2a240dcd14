// The editor as a widget: what it is made of and gives the window, its places in the viewport,
// the edits it shows, and where the caret, the focus and the timers show it.
#include "memo.h"

#include "clipboard_text.h"
#include "cp932/surrogates.h"
#include "document/failures.h"
#include "editor/store/read_back_check.h"
#include "int_offset.h"
#include "memo_accessibility.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMetaMethod>
#include <QScrollBar>
#include <QStyleHints>
#include <QWindow>

#include <cstring>

// The slots connected here run inside Guarded where they do real work, so a failure while
// scrolling reaches the Failed signal and is not raised through Qt's event loop.
TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    InstallMemoAccessibility();
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        Guarded([&] {
            // At the bar's maximum the top row is the last that may be one, whatever row the value
            // itself would map to, so the bar's end shows the text's end.
            top_ = value >= verticalScrollBar()->maximum() ? Rows().LastTopRow() : Rows().RowOfScrollValue(value);
            viewport()->update();
            // Scrolling leaves the caret's place in the text alone but moves it in the viewport,
            // so the input method has to ask for its position again.
            CaretChanged();
        });
    });
    connect(
        verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) { Guarded([&] { ScrollBarAction(action); }); });
    verticalScrollBar()->installEventFilter(this);
    // A hidden selection shows again while any window of the program is active, and hides once
    // none is: the editor's own window is not told when focus goes from one of its dialogs.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (hideSelection_ && HasSelection()) viewport()->update();
    });
}

TMemo::~TMemo() = default;

// Even a question from Qt (const) may fail, and is reported.
void TMemo::Report(std::exception_ptr failure) const noexcept
{
    // Emitting needs a non-const object. The queued call emits from the event loop once the
    // failing handler has returned, so a slot that opens a dialog doesn't run in the middle of it.
    auto* memo = const_cast<TMemo*>(this);
    QMetaObject::invokeMethod(
        memo, [memo, failure] { emit memo->Failed(failure); }, Qt::QueuedConnection);
}

// The store answers with the place of a character it cannot encode, if there is one. Raising then
// discards the partly filled text, so a caller gets all the bytes or none.
EditorText TMemo::Text() const
{
    EditorText text;
    if (const auto unencodable = store_.AppendBytes(text))
        throw EUnencodableCharacter(unencodable->line, unencodable->column, unencodable->character);
    return text;
}

std::vector<std::string_view> TMemo::TextRuns(EditorText& room) const
{
    std::vector<std::string_view> runs;
    if (const auto unencodable = store_.Runs(room, runs))
        throw EUnencodableCharacter(unencodable->line, unencodable->column, unencodable->character);
    return runs;
}

void TMemo::CheckReadBack() const
{
    if (const auto misread = FindMisreadByteMark(store_)) throw EByteMarkReadsOtherwise(misread->line, misread->column, misread->byte);
}

std::size_t TMemo::TextLength() const
{
    if (const auto length = store_.ByteLength()) return *length;
    return Text().size();  // raises for the character that cannot be written
}

bool TMemo::Holds(const EditorText& text) const
{
    return store_.Holds(text);
}

namespace {

// A text cut into the store's pieces, where the editor can hold it.
struct PreparedStore final : PreparedText {
    // Stays false, with the store left empty, for a text over the capacity. ReplaceWithPrepared
    // looks at it before it touches the editor.
    bool fits = false;
    TextStore store;
};

}  // namespace

bool TMemo::ReplaceText(EditorText&& text)
{
    return ReplaceWithPrepared(PrepareText(std::move(text)));
}

// Changes nothing in the editor, so a refused text costs nothing shown. With a capacity of 10, a
// text of 12 bytes with a NUL at index 4 fits, as 4 bytes count; without a NUL all 12 count and it
// doesn't.
std::unique_ptr<PreparedText> TMemo::PrepareText(EditorText&& text) const
{
    auto prepared = std::make_unique<PreparedStore>();
    // The store takes the bytes up to the first NUL, so only a text too long needs looking into.
    prepared->fits = text.size() <= Capacity() || std::strlen(text.c_str()) <= Capacity();
    if (prepared->fits) prepared->store.Reset(std::move(text));
    return prepared;
}

bool TMemo::ReplaceWithPrepared(std::unique_ptr<PreparedText> text)
{
    // The pointer must not be null, and a text prepared by another kind of editor raises
    // std::bad_cast here, before anything has changed.
    auto& prepared = dynamic_cast<PreparedStore&>(*text);
    if (!prepared.fits) return false;
    rows_.ClearPreedit();
    control_.ForgetHistory();
    // Assistive tools are told of the whole text as replaced.
    std::optional<TextChange> change;
    // The old length has to be taken before the store is replaced, and the new one after.
    // Replacing 5 units with 8 is told as 5 removed and 8 added at offset 0.
    if (QAccessible::isActive()) change = TextChange{0, static_cast<std::size_t>(PlainTextLength()), 0};
    store_ = std::move(prepared.store);
    // Places and rows name pieces by index, and the new store may have fewer. Caret and top row
    // therefore go back to the start before the row map and scroll bars are worked out again.
    caret_.Select({}, {});
    top_ = {};
    Rows().Forget();
    SyncScrollBars();
    if (change) change->added = static_cast<std::size_t>(PlainTextLength());
    TellTextChanged(change);
    CaretChanged();
    viewport()->update();
    return true;
}

void TMemo::SetUpdatesSuspended(bool suspended)
{
    setUpdatesEnabled(!suspended);
}

void TMemo::NotifyTextChanged()
{
    // ReplaceWithPrepared doesn't emit Changed itself; whoever replaces the text calls this when
    // listeners should hear of it.
    emit Changed();
}

void TMemo::SetFontHeight(int pixels)
{
    QFont pixelFont = font();
    pixelFont.setPixelSize(pixels);
    setFont(pixelFont);
}

QString TMemo::toPlainText() const
{
    // Relies on the store having a piece even for an empty text; with none, this unsigned
    // subtraction would wrap round.
    const std::size_t last = store_.PieceCount() - 1;
    return UnitsBetween({0, 0}, {last, store_.UnitLength(last)});
}

void TMemo::SetSelection(int anchor, int caret)
{
    caret_.Select(PlaceOfOffset(anchor), PlaceOfOffset(caret));
    FollowCaret();
}

void TMemo::SelectPlaces(TextPlace anchor, TextPlace caret)
{
    caret_.Select(Normalized(anchor), Normalized(caret));
    FollowCaret();
}

std::optional<std::size_t> TMemo::ReplaceAll(
    const std::u16string& text, bool caseSensitive, const std::u16string& replacement, const TextSearch::KeepGoing& keepGoing)
{
    const std::optional<std::size_t> count = control_.ReplaceAll(text, caseSensitive, replacement, keepGoing);
    // A stopped search or one without matches emits nothing, so a listener that records
    // replacements gets only those that changed the text.
    if (count && *count > 0) emit ReplacedAll(text, caseSensitive, replacement);
    return count;
}

QString TMemo::SelectedText() const
{
    return UnitsBetween(SelectionStart(), SelectionEnd());
}

// Places ---------------------------------------------------------------------------------------

TextPlace TMemo::PlaceAt(QPoint point, QTextLine::CursorPosition edge) const
{
    const auto [row, top] = Rows().RowAtY(top_, Margin, point.y());
    // Below the last row, as in Qt's own text controls: the text's end.
    if (!Rows().NextRow(row) && point.y() >= top + Rows().RowHeight(row)) return Moved({}, Move::TextEnd);
    return Rows().PlaceAtX(row, point.x() - Margin, edge);
}

QRect TMemo::CaretRect() const
{
    const Paragraph& paragraph = Rows().ParagraphOf(caret_.Place());
    const int at = Rows().DrawnCaretUnit(paragraph);
    const Row row{paragraph.first, paragraph.layout->RowOf(at)};
    const LineLayout::Row line = Rows().RowLine(row);
    // A row out of view has no top. It is put just outside instead: a row 20 high above the view
    // gets y = -20, and one below a view 300 high gets y = 300.
    const qreal y = Rows().RowTop(top_, Margin, row).value_or(row < top_ ? -line.line.height() : viewport()->height());
    return QRectF(Margin + line.line.cursorToX(at - line.offset), y, 1, line.line.height()).toAlignedRect();
}

QRect TMemo::OffsetRect(int offset) const
{
    const TextPlace place = Normalized(PlaceOfOffset(offset));
    const Row row = Rows().RowOf(place);
    const std::optional<qreal> y = Rows().RowTop(top_, Margin, row);
    if (!y) return {};
    const Paragraph& paragraph = Rows().ParagraphAt(row.paragraph);
    const LineLayout::Row line = Rows().RowLine(row);
    const int at = Rows().PositionIn(paragraph, place);
    // The character's far edge is kept within its row, as the next cursor position may belong to
    // the row below. At the row's end both are equal and the box becomes 1 wide.
    const int next = std::min(paragraph.layout->NextCursorPosition(at), line.End());
    const qreal from = line.line.cursorToX(at - line.offset);
    const qreal to = next > at ? line.line.cursorToX(next - line.offset) : from;
    // In right-to-left text the far edge lies to the left, hence the minimum and the absolute
    // value: edges at 40 and 30 give a box 10 wide, starting at 30 plus the margin.
    const QRectF box(Margin + std::min(from, to), *y, std::max<qreal>(std::abs(to - from), 1), line.line.height());
    const QRect rect = box.toAlignedRect();
    return rect.intersects(viewport()->rect()) ? rect : QRect();
}

int TMemo::OffsetOf(TextPlace place) const
{
    return ClampedToInt(store_.OffsetOf(place));
}

TextPlace TMemo::PlaceOfOffset(int offset) const
{
    const TextPlace place = UnitPlaceOfOffset(offset);
    // Where a pair fills units 3 and 4 of a piece, an offset leading to unit 4 gives unit 3.
    // PartsPair is true only for units above 0, so the subtraction cannot wrap.
    return PartsPair(place) ? TextPlace{place.piece, place.unit - 1} : place;
}

TextPlace TMemo::UnitPlaceOfOffset(int offset) const
{
    // Negative offsets count as 0; they are raised before the cast, which would turn them into
    // huge ones.
    return store_.PlaceOfOffset(static_cast<std::size_t>(std::max(offset, 0)));
}

// Whether a place stands between the two halves of a surrogate pair (pieces never part one).
bool TMemo::PartsPair(TextPlace place) const
{
    return place.unit > 0 && SplitsSurrogatePair(store_.Units(place.piece), place.unit);
}

QString TMemo::UnitsBetween(TextPlace from, TextPlace to) const
{
    return TextOf(store_.StretchBetween(from, to));
}

// Editing --------------------------------------------------------------------------------------

void TMemo::TellRefused()
{
    // Reported without being thrown, so a refusal reaches the window as failures do while the
    // caller goes on normally.
    Report(std::make_exception_ptr(EInvalidOperation()));
}

bool TMemo::EditsListened() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TMemo::Edited));
}

// Counting units walks the text: only where an assistive tool or a listener is told.
bool TMemo::ChangesListened() const
{
    return QAccessible::isActive() || isSignalConnected(QMetaMethod::fromSignal(&TMemo::ContentsChange));
}

void TMemo::ShowEdited(TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change)
{
    // During a replay only the caret is kept up to date. The row map isn't told of the edits,
    // which is why Replay ends with a call that covers the whole text.
    if (replaying_) {
        caret_.Select(anchor, caret);
        return;
    }
    // The lines and parts from the top row to the edit keep their layouts where they can.
    Rows().Edited(changed, top_.paragraph);
    caret_.Select(anchor, caret);
    // The edit may have removed the row at the top, so it is brought back into the text before the
    // scroll bars and the scrolling to the caret use it.
    top_ = Rows().ClampedTop(top_);
    SyncScrollBars();  // the text's length changed, whether the view scrolls or not
    ScrollToCaret();
    TellTextChanged(change);
    CaretChanged();
    viewport()->update();
    // Comes last, so a listener finds the caret, rows and scroll bars already matching the new
    // text.
    if (change) emit ContentsChange(*change);
}

void TMemo::insertPlainText(const QString& text)
{
    Edit(SelectionStart(), SelectionEnd(), text);
}

void TMemo::DeleteSelection()
{
    if (HasSelection()) Edit(SelectionStart(), SelectionEnd(), {});
}

void TMemo::MoveCaret(TextPlace place, bool select)
{
    caret_.MoveTo(place, select);
    FollowCaret();
}

void TMemo::FollowCaret()
{
    // A caret moved this way ends a run of page turns, so the next one measures the caret's row
    // afresh.
    pageCaretY_.reset();
    ScrollToCaret();
    CaretChanged();
    viewport()->update();
}

void TMemo::CaretChanged()
{
    // Showing the caret and restarting the timer keeps it solid while it moves. The flash time
    // covers on and off together: 1000 ms gives a timer of 500. At 0 no timer is started and the
    // caret stays shown.
    caretShown_ = true;
    if (hasFocus() && QGuiApplication::styleHints()->cursorFlashTime() > 0)
        blinkTimer_.start(QGuiApplication::styleHints()->cursorFlashTime() / 2, this);
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    TellCaretMoved();
}

void TMemo::Replay(const std::function<void()>& replay)
{
    replaying_ = true;
    try {
        replay();
    } catch (...) {
        // Left set, the flag would keep later edits from being shown.
        replaying_ = false;
        throw;
    }
    replaying_ = false;
    // The flag has to be cleared by now, or ShowEdited would return early. The empty place marks
    // the text as changed from its start, and without a change to tell, ContentsChange is not
    // emitted.
    ShowEdited({}, caret_.Anchor(), caret_.Place(), std::nullopt);
}

// Focus and timers ----------------------------------------------------------------------------

void TMemo::timerEvent(QTimerEvent* event)
{
    Guarded([&] {
        if (event->timerId() == blinkTimer_.timerId()) {
            caretShown_ = !caretShown_;
            viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
        } else if (event->timerId() == dragScrollTimer_.timerId()) {
            // Scrolls first, so that PlaceAt finds the row now under the mouse and the selection
            // grows by it: up where the point is above the viewport, otherwise down.
            ScrollRows(dragPoint_.y() < 0 ? -1 : 1);
            MoveCaret(PlaceAt(dragPoint_), true);
        } else if (event->timerId() == dropScrollTimer_.timerId()) {
            ScrollTowardDrop();
        } else if (event->timerId() == layoutAheadTimer_.timerId()) {
            LayOutAhead();
        } else if (event->timerId() == tripleClickTimer_.timerId()) {
            // A QBasicTimer repeats until stopped, so stopping it at its first event makes it a
            // single interval.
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
        // The whole viewport is painted anew, not just the caret, since a selection may look
        // different with the focus.
        viewport()->update();
    });
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    Guarded([&] {
        QAbstractScrollArea::focusOutEvent(event);
        // CaretChanged starts this timer only with the focus, so blinking stays off until the
        // focus returns.
        blinkTimer_.stop();
        viewport()->update();
    });
}
