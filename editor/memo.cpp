#include "memo.h"

#include "cp932/surrogates.h"
#include "document/failures.h"
#include "clipboard_text.h"
#include "edit_command.h"
#include "int_offset.h"
#include "line_parts.h"
#include "piece_swaps_edit.h"
#include "editor/store/read_back_check.h"
#include "editor/store/replace_all.h"
#include "memo_accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMetaMethod>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QWindow>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Room between the frame and the text, as Qt's own text controls leave.
constexpr int Margin = 4;

std::u16string Units(const QString& text)
{
    return text.toStdU16String();
}

}  // namespace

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
            top_ = value >= verticalScrollBar()->maximum() ? Rows().LastTopRow() : Rows().RowOfScrollValue(value);
            viewport()->update();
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
    auto* memo = const_cast<TMemo*>(this);
    QMetaObject::invokeMethod(
        memo, [memo, failure] { emit memo->Failed(failure); }, Qt::QueuedConnection);
}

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
    bool fits = false;
    TextStore store;
};

}  // namespace

bool TMemo::ReplaceText(EditorText&& text)
{
    return ReplaceWithPrepared(PrepareText(std::move(text)));
}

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
    auto& prepared = dynamic_cast<PreparedStore&>(*text);
    if (!prepared.fits) return false;
    rows_.ClearPreedit();
    history_.clear();  // and any step left open
    stepOpen_ = false;
    // Assistive tools are told of the whole text as replaced.
    std::optional<TextChange> change;
    if (QAccessible::isActive()) change = TextChange{0, static_cast<std::size_t>(PlainTextLength()), 0};
    store_ = std::move(prepared.store);
    caret_ = anchor_ = {};
    wantedX_ = -1;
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
    const std::size_t last = store_.PieceCount() - 1;
    return UnitsBetween({0, 0}, {last, store_.UnitLength(last)});
}

void TMemo::SetSelection(int anchor, int caret)
{
    anchor_ = PlaceOfOffset(anchor);
    MoveCaret(PlaceOfOffset(caret), true);
}

void TMemo::SelectPlaces(TextPlace anchor, TextPlace caret)
{
    anchor_ = Normalized(anchor);
    caret_ = Normalized(caret);
    wantedX_ = -1;
    ScrollToCaret();
    CaretChanged();
    viewport()->update();
}

std::optional<std::size_t> TMemo::ReplaceAll(
    const std::u16string& text, bool caseSensitive, const std::u16string& replacement, const TextSearch::KeepGoing& keepGoing)
{
    std::optional<std::vector<TextMatch>> matches = TextSearch(store_, text, caseSensitive).All(keepGoing);
    if (!matches) return std::nullopt;
    if (matches->empty()) return 0;
    Replacement replaced = ReplacementOf(store_, *matches, replacement);
    const TextPlace end = replaced.lastEnd;
    const TextMatch last = matches->back();
    const std::size_t count = matches->size();
    matches.reset();  // before the swaps, which need room of their own
    history_.push(new PieceSwapsEdit(
        store_, std::move(replaced.swaps), {end, end}, {last.from, last.to}, [this] { return ChangesListened(); },
        [this](TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change) {
            ShowEdited(changed, anchor, caret, change);
        }));
    emit ReplacedAll(text, caseSensitive, replacement);
    return count;
}

QString TMemo::SelectedText() const
{
    return UnitsBetween(SelectionStart(), SelectionEnd());
}

// Layout ---------------------------------------------------------------------------------------

RowMap& TMemo::Rows() const
{
    rows_.SetFont(font());
    rows_.SetRoom(viewport()->width() - 2 * Margin, viewport()->height() - 2 * Margin);
    return rows_;
}

// Scrolling ------------------------------------------------------------------------------------

void TMemo::ScrollRows(int rows)
{
    for (; rows > 0 && (!Rows().NearEnd(top_) || top_ < Rows().LastTopRow()); --rows) top_ = *Rows().NextRow(top_);
    for (; rows < 0; ++rows) {
        const auto previous = Rows().PreviousRow(top_);
        if (!previous) break;
        top_ = *previous;
    }
    SyncScrollBars();
    CaretChanged();
    viewport()->update();
}

void TMemo::ScrollToPlace(TextPlace place)
{
    const Row placeRow = Rows().RowOf(place);
    const qreal room = viewport()->height() - 2 * Margin;
    if (placeRow < top_) {
        top_ = placeRow;
    } else {
        qreal height = 0;
        Row row = top_;
        for (int rows = 0; row < placeRow && height <= room && rows <= Rows().RowsPerPage(); ++rows) {
            height += Rows().RowHeight(row);
            row = *Rows().NextRow(row);
        }
        if (row == placeRow && height + Rows().RowHeight(placeRow) <= room) return;
        top_ = Rows().TopRowAbove(placeRow);  // the place's row at the bottom
    }
    SyncScrollBars();
    viewport()->update();
}

// A long line at the top is laid out on a stretch at a time whenever the window is idle, so that
// a drag of the thumb or a key further into it finds its rows ready, and the scroll bar counts
// them exactly.
void TMemo::LayOutAhead()
{
    LineLayout& layout = *Rows().ParagraphAt(top_.paragraph).layout;
    if (layout.LayOutALittleMore() && !layout.Complete()) return;
    layoutAheadTimer_.stop();
    SyncScrollBars();
}

// The vertical scroll bar counts rows: those of the lines before the top row as estimated from
// their lengths, then the top line's own rows as laid out. Its end is exact where the rows
// that fill the view at the text's end are quick to lay out.
void TMemo::SyncScrollBars()
{
    int maximum = 0;
    bool atEnd = false;
    if (Rows().EndIsQuick()) {
        const Row last = Rows().LastTopRow();
        maximum = Rows().ScrollValueOf(last);
        atEnd = top_ >= last;
    } else {
        const std::ptrdiff_t rows = Rows().EstimatedRows() + 1;
        maximum = static_cast<int>(std::clamp<std::ptrdiff_t>(rows - Rows().RowsPerPage(), 0, INT_MAX));
    }
    // The bar is set to the view's top without the view following it back; a new range is told,
    // so that the bar is shown where needed, once the value is within it.
    QScrollBar* bar = verticalScrollBar();
    const int value = atEnd ? maximum : std::min(Rows().ScrollValueOf(top_), maximum);
    const auto setValue = [bar](int to) {
        const QSignalBlocker blocker(bar);
        bar->setValue(to);
    };
    setValue(std::min(bar->value(), value));
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(1, Rows().RowsPerPage()));
    bar->setSingleStep(1);
    setValue(value);
    horizontalScrollBar()->setRange(0, 0);
}

// The scroll bar's arrows and trough move by rows as laid out, whatever the estimate.
void TMemo::ScrollBarAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        ScrollRows(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        ScrollRows(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        ScrollRows(Rows().RowsPerPage());
        break;
    case QAbstractSlider::SliderPageStepSub:
        ScrollRows(-Rows().RowsPerPage());
        break;
    default:
        break;
    }
}

// As Qt's own text control pages: down, the first row not wholly in view goes to the top; up,
// the rows above fill the view; the caret then moves by rows to where it was in the view.
void TMemo::MovePage(bool down, bool select)
{
    ScrollToCaret();
    const qreal caretY = CaretRect().top();
    const qreal room = viewport()->height() - 2 * Margin;
    if (down) {
        qreal height = 0;
        std::optional<Row> row = top_;
        while (row && height + Rows().RowHeight(*row) <= room) {
            height += Rows().RowHeight(*row);
            row = Rows().NextRow(*row);
        }
        if (row) top_ = Rows().NearEnd(*row) ? std::min(*row, Rows().LastTopRow()) : *row;
    } else {
        qreal height = 0;
        for (auto previous = Rows().PreviousRow(top_); previous && height + Rows().RowHeight(*previous) <= room;
             previous = Rows().PreviousRow(top_)) {
            height += Rows().RowHeight(*previous);
            top_ = *previous;
        }
    }
    SyncScrollBars();
    TextPlace place = caret_;
    while (true) {
        const TextPlace next = Moved(place, down ? Move::NextRow : Move::PreviousRow);
        if (next == place) break;
        place = next;
        const std::optional<qreal> top = Rows().RowTop(top_, Margin, Rows().RowOf(place));
        if (!top || (down ? *top >= caretY : *top <= caretY)) break;
    }
    const qreal keptX = wantedX_;
    MoveCaret(place, select);
    wantedX_ = keptX;
}

// Painting -------------------------------------------------------------------------------------

void TMemo::paintEvent(QPaintEvent* event)
{
    Guarded([&] {
        Rows().DropLayoutsIfMany();
        QPainter painter(viewport());
        // Nothing is drawn in the margins; each row is drawn within its own height.
        const QRectF area = QRectF(event->rect()) & QRectF(viewport()->rect()).adjusted(Margin, Margin, -Margin, -Margin);
        const bool focused = hasFocus();
        // As in Qt's own text controls, in the inactive colours without the focus; hidden only
        // while another program has the focus, so a match found from a dialog shows.
        const bool showSelection = HasSelection() && (focused || !hideSelection_ || QApplication::activeWindow());
        const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
        const TextPlace start = SelectionStart();
        const TextPlace end = SelectionEnd();
        const Row caretRow = Rows().RowOf(caret_);
        // While dragged text hovers, a caret where it would be dropped stands in for the caret.
        const std::optional<TextPlace> dropPlace = dropPoint_ ? std::optional(Normalized(PlaceAt(*dropPoint_))) : std::nullopt;
        const Row dropRow = dropPlace ? Rows().RowOf(*dropPlace) : Row{};

        qreal y = Margin;
        for (std::optional<Row> row = top_; row && y < viewport()->height() - Margin; row = Rows().NextRow(*row)) {
            const Paragraph& paragraph = Rows().ParagraphAt(row->paragraph);
            const LineLayout::Row line = Rows().RowLine(*row);
            const QPointF origin(Margin, y - line.line.y());
            const QRectF rowArea = area & QRectF(0, y, viewport()->width(), line.line.height());
            y += line.line.height();
            if (rowArea.isEmpty()) continue;
            painter.setClipRect(rowArea);
            QList<QTextLayout::FormatRange> selections;
            const bool selected = showSelection && start < TextPlace{paragraph.End(), 0} && TextPlace{paragraph.first, 0} <= end;
            if (selected) {
                QTextLayout::FormatRange range;
                const int from = start.piece < paragraph.first ? 0 : Rows().PositionIn(paragraph, start);
                const int to
                    = end.piece >= paragraph.End() ? static_cast<int>(paragraph.layout->Text().size()) : Rows().PositionIn(paragraph, end);
                range.start = std::max(from - line.offset, 0);
                range.length = std::min(to - line.offset, static_cast<int>(line.layout->text().size())) - range.start;
                range.format.setBackground(palette().brush(group, QPalette::Highlight));
                range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
                if (range.length > 0) selections.append(range);
            }
            painter.setPen(palette().color(group, QPalette::Text));
            line.layout->draw(&painter, origin, selections, rowArea);
            // A selected line end shows as a space's width of highlight after the row's text.
            const bool lineEnd = line.End() >= paragraph.layout->Text().size() && store_.Piece(paragraph.End() - 1).EndsLine();
            if (selected && lineEnd && end.piece >= paragraph.End()) {
                const qreal x = Margin + line.line.cursorToX(line.End() - line.offset);
                painter.fillRect(QRectF(x, line.top + origin.y() - line.top + line.line.y(), QFontMetricsF(font()).horizontalAdvance(u' '),
                                     line.line.height()),
                    palette().brush(group, QPalette::Highlight));
            }
            DrawByteMarks(painter, line, origin);
            if (dropPlace && *row == dropRow) {
                painter.setPen(palette().color(group, QPalette::Text));
                line.layout->drawCursor(&painter, origin, Rows().PositionIn(paragraph, *dropPlace) - line.offset, 1);
            }
            if (!dropPlace && *row == caretRow && focused && caretShown_) {
                painter.setPen(palette().color(group, QPalette::Text));
                line.layout->drawCursor(&painter, origin, Rows().DrawnCaretUnit(paragraph) - line.offset, 1);
            }
        }
        if (!Rows().ParagraphAt(top_.paragraph).layout->Complete()) layoutAheadTimer_.start(0, this);
    });
}

// A byte mark has no glyph of its own: it is drawn as a box holding the byte in hexadecimal, in
// a font small enough for two digits to fit the box.
void TMemo::DrawByteMarks(QPainter& painter, const LineLayout::Row& row, QPointF origin) const
{
    const QString text = row.layout->text();
    const int end = row.line.textStart() + row.line.textLength();
    std::optional<QFont> hexFont;
    for (int i = row.line.textStart(); i < end; ++i) {
        if (!IsByteMark(text[i].unicode())) continue;
        const qreal left = row.line.cursorToX(i);
        const qreal right = row.line.cursorToX(i + 1);
        const QRectF box(
            origin.x() + std::min(left, right), origin.y() + row.line.y(), std::max<qreal>(std::abs(right - left), 1), row.line.height());
        if (!hexFont) {
            hexFont = font();
            for (int pixels = std::max(6, font().pixelSize() * 2 / 3); pixels > 4; --pixels) {
                hexFont->setPixelSize(pixels);
                const QFontMetricsF metrics(*hexFont);
                if (metrics.horizontalAdvance(QStringLiteral("WW")) + 2 <= box.width() && metrics.height() + 2 <= box.height()) break;
            }
        }
        painter.fillRect(box, QColor(255, 224, 224));
        painter.setPen(QColor(176, 0, 0));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(*hexFont);
        painter.drawText(box, Qt::AlignCenter, QString::number(text[i].unicode() - FirstByteMark, 16).toUpper().rightJustified(2, u'0'));
    }
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    Guarded([&] {
        QAbstractScrollArea::resizeEvent(event);
        Rewrap();
    });
}

void TMemo::Rewrap()
{
    Rows().Forget();
    top_ = Rows().ClampedTop(top_);
    SyncScrollBars();
}

void TMemo::changeEvent(QEvent* event)
{
    Guarded([&] {
        QAbstractScrollArea::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            Rewrap();
            viewport()->update();
        }
    });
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
    const Paragraph& paragraph = Rows().ParagraphOf(caret_.piece);
    const int at = Rows().DrawnCaretUnit(paragraph);
    const Row row{paragraph.first, paragraph.layout->RowOf(at)};
    const LineLayout::Row line = Rows().RowLine(row);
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
    const int next = std::min(paragraph.layout->NextCursorPosition(at), line.End());
    const qreal from = line.line.cursorToX(at - line.offset);
    const qreal to = next > at ? line.line.cursorToX(next - line.offset) : from;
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
    return PartsPair(place) ? TextPlace{place.piece, place.unit - 1} : place;
}

TextPlace TMemo::UnitPlaceOfOffset(int offset) const
{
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

void TMemo::Edit(TextPlace from, TextPlace to, const QString& units, TextEdit::Run run)
{
    from = Normalized(from);
    to = Normalized(to);
    // An edit takes a surrogate pair whole (an input method's replacement may count units otherwise).
    if (PartsPair(from)) --from.unit;
    if (PartsPair(to)) ++to.unit;
    if (from == to && units.isEmpty()) return;
    std::u16string newUnits = Units(units);
    if (!FitsCapacity(from, to, newUnits)) {
        Report(std::make_exception_ptr(EInvalidOperation()));
        return;
    }
    // Lines and units are found in the text before the edit, and only for a listener.
    const bool told = isSignalConnected(QMetaMethod::fromSignal(&TMemo::Edited));
    const LinePlace lineFrom = told ? store_.LinePlaceOf(from) : LinePlace{};
    const LinePlace lineTo = !told ? LinePlace{}
        : to.piece == from.piece   ? LinePlace{lineFrom.line, lineFrom.unit - from.unit + to.unit}
                                   : store_.LinePlaceOf(to);
    history_.push(new EditCommand(
        store_, from, to, std::move(newUnits), run, [this] { return ChangesListened(); },
        [this](TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change) {
            ShowEdited(changed, anchor, caret, change);
        }));
    if (told) emit Edited(lineFrom, lineTo, units, run);
}

// Each new unit takes at most two bytes, a line break (one unit, or two as CR LF) two: only
// near the capacity is the edit tried on the store, measured and taken back. A text with a
// character that cannot be written cannot be measured, nor saved until that character goes.
bool TMemo::FitsCapacity(TextPlace from, TextPlace to, const std::u16string& units)
{
    if (store_.ByteLengthBound() + 2 * units.size() <= Capacity()) return true;
    TextStore::HeldChange change = store_.ReplaceHeld(from, to, units);
    const std::optional<std::size_t> length = store_.ByteLength();
    store_.SwapHeld(change.first, change.inserted, std::move(change.removed));
    return !length || *length <= Capacity();
}

// Counting units walks the text: only where an assistive tool or a listener is told.
bool TMemo::ChangesListened() const
{
    return QAccessible::isActive() || isSignalConnected(QMetaMethod::fromSignal(&TMemo::ContentsChange));
}

void TMemo::ShowEdited(TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change)
{
    if (replaying_) {
        anchor_ = anchor;
        caret_ = caret;
        return;
    }
    // The lines and parts from the top row to the edit keep their layouts where they can.
    Rows().Edited(changed, top_.paragraph);
    anchor_ = anchor;
    caret_ = caret;
    wantedX_ = -1;
    top_ = Rows().ClampedTop(top_);
    SyncScrollBars();  // the text's length changed, whether the view scrolls or not
    ScrollToCaret();
    TellTextChanged(change);
    CaretChanged();
    viewport()->update();
    if (change) emit ContentsChange(*change);
}

void TMemo::OpenStep()
{
    history_.beginMacro(QString());
    stepOpen_ = true;
    emit StepOpened();
}

void TMemo::CloseStep()
{
    history_.endMacro();
    stepOpen_ = false;
    emit StepClosed();
}

void TMemo::InOneStep(const std::function<void()>& edits)
{
    try {
        OpenStep();
        edits();
    } catch (...) {
        if (stepOpen_) CloseStep();
        throw;
    }
    CloseStep();
}

void TMemo::insertPlainText(const QString& text)
{
    Edit(SelectionStart(), SelectionEnd(), text);
}

void TMemo::DeleteSelection()
{
    if (HasSelection()) Edit(SelectionStart(), SelectionEnd(), {});
}

// Vertical moves keep the column they aim at themselves; any other move forgets it.
void TMemo::MoveCaret(TextPlace place, bool select)
{
    caret_ = place;
    if (!select) anchor_ = place;
    wantedX_ = -1;
    ScrollToCaret();
    CaretChanged();
    viewport()->update();
}

void TMemo::CaretChanged()
{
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
        replaying_ = false;
        throw;
    }
    replaying_ = false;
    ShowEdited({}, anchor_, caret_, std::nullopt);
}
