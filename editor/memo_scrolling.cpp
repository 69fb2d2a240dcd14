// The editor's view of its rows: the top row, scrolling by rows, pages and the wheel, the
// vertical scroll bar kept in step with the rows, and the rows laid out anew at a new width or
// in a new font.
#include "memo.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <climits>

RowMap& TMemo::Rows() const
{
    rows_.SetFont(font());
    rows_.SetRoom(viewport()->width() - 2 * Margin, viewport()->height() - 2 * Margin);
    return rows_;
}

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

// Whenever the window is idle, a little at a time: the glyphs of the code page's characters are
// loaded, so that a drag of the thumb anywhere finds the text there quick to lay out; then a long
// line at the top is laid out on, so that a drag or a key further into it finds its rows ready,
// and the scroll bar counts them exactly.
void TMemo::LayOutAhead()
{
    if (glyphs_.LoadALittleMore(font())) return;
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
    int pageRows = Rows().RowsPerPage();
    if (Rows().EndIsQuick()) {
        const Row last = Rows().LastTopRow();
        maximum = Rows().ScrollValueOf(last);
        atEnd = top_ >= last;
        // As in Qt's own control, a page is as many rows as fill the view at the text's end.
        pageRows = 1;
        for (auto row = Rows().NextRow(last); row; row = Rows().NextRow(*row)) ++pageRows;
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
    bar->setPageStep(std::max(1, pageRows));
    bar->setSingleStep(1);
    setValue(value);
    horizontalScrollBar()->setRange(0, 0);
}

// The scroll bar's arrows move by rows as laid out, whatever the estimate, and its trough by pages
// as the page keys scroll.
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
    case QAbstractSlider::SliderPageStepSub:
        ScrollPage(action == QAbstractSlider::SliderPageStepAdd);
        SyncScrollBars();
        CaretChanged();
        viewport()->update();
        break;
    default:
        break;
    }
}

// As Qt's own text control pages. Its top margin shows only above the text's first row, so it
// pages by the whole view's height (less the margin at the start) and finds rows by their tops in
// that view; the sums here are its, whatever margin ours shows. Down, the first row not wholly in
// view goes to the top; up, the rows above fill the view. Whether the view showed the text's end
// (down) or its start (up) already.
bool TMemo::ScrollPage(bool down)
{
    const qreal viewHeight = viewport()->height();
    if (down) {
        qreal y = QtsTopY();
        std::optional<Row> row = top_;
        // The text's end has the margin below it.
        const auto rowRoom = [this](Row at) { return Rows().RowHeight(at) + (Rows().NextRow(at) ? 0 : Margin); };
        while (row && y + rowRoom(*row) <= viewHeight) {
            y += Rows().RowHeight(*row);
            row = Rows().NextRow(*row);
        }
        if (row) top_ = Rows().NearEnd(*row) ? std::min(*row, Rows().LastTopRow()) : *row;
        return !row;
    }
    const bool atStart = top_ == Row{};
    qreal height = 0;
    for (auto previous = Rows().PreviousRow(top_); previous && height + Rows().RowHeight(*previous) <= viewHeight;
         previous = Rows().PreviousRow(top_)) {
        height += Rows().RowHeight(*previous);
        top_ = *previous;
    }
    return atStart;
}

qreal TMemo::QtsTopY() const
{
    return top_ == Row{} ? Margin : 0;
}

// The page keys scroll a page, and the caret then moves by rows to where it was in Qt's view when
// paging began, which pages in a row keep; with the text's end in view already, PageDown takes it
// to the last row, and at the start PageUp to the first.
void TMemo::MovePage(bool down, bool select)
{
    ScrollToCaret();
    const TextPlace caret = caret_.Place();
    if (!pageCaretY_ || pageCaretY_->first != caret) pageCaretY_ = {caret, CaretRect().top() - Margin + QtsTopY()};
    const qreal caretY = pageCaretY_->second;
    const bool toEdge = ScrollPage(down);
    SyncScrollBars();
    TextPlace place = caret;
    while (true) {
        const TextPlace next = Moved(place, down ? Move::NextRow : Move::PreviousRow);
        if (next == place) break;
        place = next;
        if (toEdge) continue;
        const std::optional<qreal> top = Rows().RowTop(top_, QtsTopY(), Rows().RowOf(place));
        if (!top || (down ? *top >= caretY : *top <= caretY)) break;
    }
    caret_.MoveVertically(place, select);
    FollowCaret();
    pageCaretY_ = {caret_.Place(), caretY};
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
