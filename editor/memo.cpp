#include "memo.h"

#include "document/failures.h"
#include "piece_edit.h"
#include "memo_accessibility.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QMetaMethod>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <cmath>
#include <cstring>

namespace {

// Room between the frame and the text, as Qt's own text controls leave.
constexpr int Margin = 4;
// Layouts of pieces out of view are dropped once there are this many.
constexpr std::size_t MaxKeptLayouts = 2048;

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
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (syncingScrollBar_) return;
        top_ = value >= verticalScrollBar()->maximum() ? LastTopRow() : Row{static_cast<std::size_t>(value), 0};
        viewport()->update();
        CaretChanged();
    });
}

TMemo::~TMemo() = default;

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

std::size_t TMemo::TextLength() const
{
    if (const auto length = store_.ByteLength()) return *length;
    return Text().size();  // raises for the character that cannot be written
}

bool TMemo::Holds(const EditorText& text) const
{
    return store_.Holds(text);
}

bool TMemo::ReplaceText(EditorText&& text)
{
    // The store takes the bytes up to the first NUL, so only a text too long needs looking into.
    if (text.size() > Capacity() && std::strlen(text.c_str()) > Capacity()) return false;
    preedit_.clear();
    history_.clear();
    KnowLengthBeforeChange();
    store_.Reset(std::move(text));
    caret_ = anchor_ = {};
    wantedX_ = -1;
    top_ = {};
    DropLayouts();
    SyncScrollBars();
    TellTextChanged({}, Moved({}, Move::TextEnd));
    CaretChanged();
    viewport()->update();
    return true;
}

void TMemo::SetUpdateMode(bool on)
{
    setUpdatesEnabled(!on);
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
    return UnitsBetween({0, 0}, {last, store_.Units(last).size()});
}

void TMemo::SetSelection(int anchor, int caret)
{
    anchor_ = PlaceOfOffset(anchor);
    caret_ = PlaceOfOffset(caret);
    wantedX_ = -1;
    ScrollToCaret();
    CaretChanged();
    viewport()->update();
}

QString TMemo::SelectedText() const
{
    return UnitsBetween(SelectionStart(), SelectionEnd());
}

// Layout ---------------------------------------------------------------------------------------

QTextLayout& TMemo::Layout(std::size_t piece) const
{
    if (const auto found = layouts_.find(piece); found != layouts_.end()) return *found->second;
    auto layout = std::make_unique<QTextLayout>(QString::fromStdU16String(store_.Units(piece)), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (!preedit_.isEmpty() && piece == caret_.piece) {
        layout->setPreeditArea(static_cast<int>(caret_.unit), preedit_);
        layout->setFormats(preeditFormats_);
    }
    const qreal width = std::max(1, viewport()->width() - 2 * Margin);
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return *layouts_.emplace(piece, std::move(layout)).first->second;
}

void TMemo::DropLayouts()
{
    layouts_.clear();
}

std::optional<TMemo::Row> TMemo::NextRow(Row row) const
{
    if (row.line + 1 < LineCountOf(row.piece)) return Row{row.piece, row.line + 1};
    if (row.piece + 1 < store_.PieceCount()) return Row{row.piece + 1, 0};
    return std::nullopt;
}

std::optional<TMemo::Row> TMemo::PreviousRow(Row row) const
{
    if (row.line > 0) return Row{row.piece, row.line - 1};
    if (row.piece > 0) return Row{row.piece - 1, LineCountOf(row.piece - 1) - 1};
    return std::nullopt;
}

TMemo::Row TMemo::RowOf(TextPlace place) const
{
    const QTextLine line = Layout(place.piece).lineForTextPosition(CaretUnitInLayout(place));
    return {place.piece, line.isValid() ? line.lineNumber() : 0};
}

qreal TMemo::RowHeight(Row row) const
{
    return Layout(row.piece).lineAt(row.line).height();
}

// Where a place stands in its piece's layout, which holds the input method's preedit text at the caret.
int TMemo::CaretUnitInLayout(TextPlace place) const
{
    const bool afterPreedit = !preedit_.isEmpty() && place.piece == caret_.piece && place.unit > caret_.unit;
    return static_cast<int>(place.unit) + (afterPreedit ? static_cast<int>(preedit_.size()) : 0);
}

// Scrolling ------------------------------------------------------------------------------------

void TMemo::ScrollRows(int rows)
{
    const Row last = LastTopRow();
    for (; rows > 0 && top_ < last; --rows) top_ = *NextRow(top_);
    for (; rows < 0; ++rows) {
        const auto previous = PreviousRow(top_);
        if (!previous) break;
        top_ = *previous;
    }
    SyncScrollBars();
    CaretChanged();
    viewport()->update();
}

void TMemo::ScrollToPlace(TextPlace place)
{
    const Row placeRow = RowOf(place);
    if (placeRow < top_) {
        top_ = placeRow;
    } else {
        const qreal room = viewport()->height() - 2 * Margin;
        qreal height = 0;
        Row row = top_;
        for (int rows = 0; row < placeRow && height <= room && rows <= RowsPerPage(); ++rows) {
            height += RowHeight(row);
            row = *NextRow(row);
        }
        if (row == placeRow && height + RowHeight(placeRow) <= room) return;
        // Put the place's row at the bottom.
        top_ = placeRow;
        height = RowHeight(placeRow);
        for (auto previous = PreviousRow(top_); previous && height + RowHeight(*previous) <= room; previous = PreviousRow(top_)) {
            height += RowHeight(*previous);
            top_ = *previous;
        }
    }
    SyncScrollBars();
    viewport()->update();
}

// The top row at which the text's last row is at the bottom of the view.
TMemo::Row TMemo::LastTopRow() const
{
    const std::size_t lastPiece = store_.PieceCount() - 1;
    Row row{lastPiece, LineCountOf(lastPiece) - 1};
    const qreal room = viewport()->height() - 2 * Margin;
    qreal height = RowHeight(row);
    for (auto previous = PreviousRow(row); previous && height + RowHeight(*previous) <= room; previous = PreviousRow(row)) {
        height += RowHeight(*previous);
        row = *previous;
    }
    return row;
}

void TMemo::ClampTop()
{
    if (top_.piece >= store_.PieceCount()) top_ = {store_.PieceCount() - 1, 0};
    top_.line = std::min(top_.line, LineCountOf(top_.piece) - 1);
    top_ = std::min(top_, LastTopRow());
}

// The vertical scroll bar counts pieces (lines, and the pieces of long lines).
void TMemo::SyncScrollBars()
{
    syncingScrollBar_ = true;
    const Row last = LastTopRow();
    verticalScrollBar()->setRange(0, static_cast<int>(last.piece) + (last.line > 0 ? 1 : 0));
    verticalScrollBar()->setPageStep(std::max(1, RowsPerPage()));
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setValue(top_ == last ? verticalScrollBar()->maximum() : static_cast<int>(top_.piece));
    horizontalScrollBar()->setRange(0, 0);
    syncingScrollBar_ = false;
}

int TMemo::RowsPerPage() const
{
    // A laid-out line is as high as the font's height rounded up.
    const int rowHeight = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
    return std::max(1, (viewport()->height() - 2 * Margin) / rowHeight);
}

// Where a piece's first row is in the viewport. Pieces further than a page from the top are
// not laid out to find it: they are out of view, and the answer says so.
qreal TMemo::PieceTop(std::size_t piece) const
{
    qreal y = Margin - Layout(top_.piece).lineAt(top_.line).y();
    const auto farthest = static_cast<std::size_t>(RowsPerPage() + 2);
    if (piece >= top_.piece) {
        for (std::size_t p = top_.piece; p < piece && p - top_.piece < farthest; ++p) y += Layout(p).boundingRect().height();
    } else {
        for (std::size_t p = top_.piece; p > piece && top_.piece - p < farthest; --p) y -= Layout(p - 1).boundingRect().height();
    }
    return y;
}

// Painting -------------------------------------------------------------------------------------

void TMemo::paintEvent(QPaintEvent* event)
{
    if (layouts_.size() > MaxKeptLayouts) DropLayouts();
    QPainter painter(viewport());
    painter.setClipRect(event->rect());  // a layout draws all of itself otherwise
    const bool focused = hasFocus();
    const bool showSelection = HasSelection() && (focused || !hideSelection_);
    const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
    const TextPlace start = SelectionStart();
    const TextPlace end = SelectionEnd();

    qreal y = PieceTop(top_.piece);
    for (std::size_t piece = top_.piece; piece < store_.PieceCount() && y < viewport()->height(); ++piece) {
        const QTextLayout& layout = Layout(piece);
        const QPointF origin(Margin, y);
        QList<QTextLayout::FormatRange> selections;
        if (showSelection && start.piece <= piece && piece <= end.piece) {
            QTextLayout::FormatRange range;
            range.start = piece == start.piece ? CaretUnitInLayout(start) : 0;
            range.length = (piece == end.piece ? CaretUnitInLayout(end) : static_cast<int>(layout.text().size())) - range.start;
            range.format.setBackground(palette().brush(group, QPalette::Highlight));
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            if (range.length > 0) selections.append(range);
        }
        painter.setPen(palette().color(group, QPalette::Text));
        layout.draw(&painter, origin, selections, QRectF(event->rect()));
        DrawByteMarks(painter, piece, origin);
        if (piece == caret_.piece && focused && caretShown_) {
            painter.setPen(palette().color(group, QPalette::Text));
            layout.drawCursor(&painter, origin, static_cast<int>(caret_.unit) + (preedit_.isEmpty() ? 0 : preeditCaret_), 1);
        }
        y += layout.boundingRect().height();
    }
}

// A byte mark has no glyph of its own: it is drawn as a box holding the byte in hexadecimal.
void TMemo::DrawByteMarks(QPainter& painter, std::size_t piece, QPointF origin) const
{
    const QTextLayout& layout = Layout(piece);
    const QString text = layout.text();
    QFont hexFont = font();
    hexFont.setPixelSize(std::max(6, font().pixelSize() * 2 / 3));
    for (int i = 0; i < text.size(); ++i) {
        if (!IsByteMark(text[i].unicode())) continue;
        const int at = CaretUnitInLayout({piece, static_cast<std::size_t>(i)});
        const QTextLine line = layout.lineForTextPosition(at);
        if (!line.isValid()) continue;
        const qreal left = line.cursorToX(at);
        const qreal right = line.cursorToX(at + 1);
        const QRectF box(origin.x() + left, origin.y() + line.y(), std::max<qreal>(right - left, 1), line.height());
        painter.fillRect(box, QColor(255, 224, 224));
        painter.setPen(QColor(176, 0, 0));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(hexFont);
        painter.drawText(box, Qt::AlignCenter, QString::number(text[i].unicode() - FirstByteMark, 16).toUpper().rightJustified(2, u'0'));
    }
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    DropLayouts();
    ClampTop();
    SyncScrollBars();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        DropLayouts();
        ClampTop();
        SyncScrollBars();
        viewport()->update();
    }
}

// Places ---------------------------------------------------------------------------------------

TextPlace TMemo::PlaceAt(QPoint point, QTextLine::CursorPosition edge) const
{
    qreal pieceTop = PieceTop(top_.piece);
    const qreal x = point.x() - Margin;
    std::optional<TextPlace> last;
    for (std::size_t piece = top_.piece; piece < store_.PieceCount(); ++piece) {
        const QTextLayout& layout = Layout(piece);
        for (int i = piece == top_.piece ? top_.line : 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            last = TextPlace{piece, static_cast<std::size_t>(line.xToCursor(x, edge))};
            if (point.y() < pieceTop + line.y() + line.height()) return *last;
        }
        pieceTop += layout.boundingRect().height();
        if (pieceTop > viewport()->height() + Margin) break;
    }
    return *last;
}

QRect TMemo::CaretRect() const
{
    const qreal y = PieceTop(caret_.piece);
    const QTextLayout& layout = Layout(caret_.piece);
    const int at = static_cast<int>(caret_.unit) + (preedit_.isEmpty() ? 0 : preeditCaret_);
    const QTextLine line = layout.lineForTextPosition(at);
    const qreal x = line.isValid() ? line.cursorToX(at) : 0;
    const qreal lineY = line.isValid() ? line.y() : 0;
    const qreal height = line.isValid() ? line.height() : fontMetrics().height();
    return QRectF(Margin + x, y + lineY, 1, height).toAlignedRect();
}

QRect TMemo::OffsetRect(int offset) const
{
    const TextPlace place = Normalized(PlaceOfOffset(offset));
    if (place.piece < top_.piece) return {};
    const qreal y = PieceTop(place.piece);
    const QTextLayout& layout = Layout(place.piece);
    const int at = CaretUnitInLayout(place);
    const QTextLine line = layout.lineForTextPosition(at);
    if (!line.isValid()) return {};
    const int next = std::min(layout.nextCursorPosition(at), line.textStart() + line.textLength());
    const qreal from = line.cursorToX(at);
    const qreal to = next > at ? line.cursorToX(next) : from;
    const QRectF box(Margin + std::min(from, to), y + line.y(), std::max<qreal>(std::abs(to - from), 1), line.height());
    const QRect rect = box.toAlignedRect();
    return rect.intersects(viewport()->rect()) ? rect : QRect();
}

int TMemo::OffsetOf(TextPlace place) const
{
    return static_cast<int>(store_.OffsetOf(place));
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
    if (place.unit == 0) return false;
    const std::u16string units = store_.Units(place.piece);
    return place.unit < units.size() && QChar::isHighSurrogate(units[place.unit - 1]) && QChar::isLowSurrogate(units[place.unit]);
}

QString TMemo::UnitsBetween(TextPlace from, TextPlace to) const
{
    QString text;
    for (std::size_t piece = from.piece; piece <= to.piece; ++piece) {
        const std::u16string units = store_.Units(piece);
        const std::size_t start = piece == from.piece ? from.unit : 0;
        const std::size_t end = piece == to.piece ? to.unit : units.size();
        text += QStringView(units).mid(static_cast<qsizetype>(start), static_cast<qsizetype>(end - start));
        if (piece != to.piece && store_.Piece(piece).EndsLine()) text += u'\n';
    }
    return text;
}

// Editing --------------------------------------------------------------------------------------

void TMemo::Edit(TextPlace from, TextPlace to, const QString& units, bool typing)
{
    from = Normalized(from);
    to = Normalized(to);
    // An edit takes a surrogate pair whole (an input method's replacement may count units otherwise).
    if (PartsPair(from)) --from.unit;
    if (PartsPair(to)) ++to.unit;
    if (from == to && units.isEmpty()) return;
    KnowLengthBeforeChange();
    PieceEdit::Report report;
    if (isSignalConnected(QMetaMethod::fromSignal(&TMemo::ContentsChange)))
        report = [this](const TextChange& change) { emit ContentsChange(change); };
    history_.push(new PieceEdit(
        store_, from, to, Units(units), typing,
        [this](TextPlace changed, TextPlace anchor, TextPlace caret) { ShowEdited(changed, anchor, caret); }, std::move(report)));
    emit Edited(from, to, units, typing);
}

void TMemo::ShowEdited(TextPlace changed, TextPlace anchor, TextPlace caret)
{
    if (replaying_) {
        anchor_ = anchor;
        caret_ = caret;
        return;
    }
    DropLayouts();
    anchor_ = anchor;
    caret_ = caret;
    wantedX_ = -1;
    ClampTop();
    SyncScrollBars();  // the text's length changed, whether the view scrolls or not
    ScrollToCaret();
    TellTextChanged(changed, caret);
    CaretChanged();
    viewport()->update();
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
    ShowEdited({}, anchor_, caret_);
}
