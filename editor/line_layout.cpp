/*
 * Lays one line of text out piece by piece, as far as a caller's question needs, so that a very
 * long line need not be shaped whole. Each piece is a stretch with a QTextLayout of its own, and
 * LayOutMore() adds the next at the running totals of units, rows and height. Lookups by row or
 * position first lay out up to what they ask for, then find the stretch by binary search. Counting
 * rows or asking for the height lays out everything.
 */
#include "line_layout.h"

#include <algorithm>

namespace {

// Units laid out at a time: a hundred rows or so, a few milliseconds of shaping.
constexpr int StretchUnits = 2048;
// Units laid out at a time while the window is idle, so that an event waits for no more than
// a millisecond or two.
constexpr int IdleStretchUnits = 512;

}  // namespace

LineLayout::LineLayout(QString text, const QFont& font, qreal width, QList<QTextLayout::FormatRange> formats)
    : text_(std::move(text)), font_(font), width_(width), formats_(std::move(formats))
{
}

// An empty text is complete only once it has a stretch, so it too gets a layout to answer from.
bool LineLayout::Complete() const
{
    return !stretches_.empty() && laidUnits_ >= text_.size();
}

bool LineLayout::LayOutALittleMore()
{
    return LayOutMore(IdleStretchUnits);
}

bool LineLayout::LayOutMore(int units)
{
    if (Complete()) return false;
    const int start = laidUnits_;
    int end = static_cast<int>(std::min<qsizetype>(text_.size(), start + units));
    // A surrogate pair is never split between two layouts.
    if (end < text_.size() && text_.at(end - 1).isHighSurrogate()) --end;
    auto layout = std::make_unique<QTextLayout>(text_.mid(start, end - start), font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    for (QTextLayout::FormatRange range : formats_) {
        // Formats count from the line's start, a layout's from its own: units 1990 to 2020 in a
        // stretch starting at 2000 become start 0, length 20.
        const int from = std::max(range.start, start);
        const int to = std::min(range.start + range.length, end);
        if (from >= to) continue;
        range.start = from - start;
        range.length = to - from;
        formats.append(range);
    }
    layout->setFormats(formats);
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // As in Qt's own plain text control, a row is as high as a fallback font's leading asks.
        line.setLeadingIncluded(true);
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    // The last row of a stretch that stops short of the line's end may go on past it: the next
    // stretch starts with it.
    int rows = layout->lineCount();
    int laid = end;
    // With 5000 units, the first stretch takes 0 to 2048; if its last row starts at 2000, that row
    // is not counted and the next stretch starts at 2000. A sole row is kept, or the next stretch
    // would start at the same place for ever.
    if (end < text_.size() && rows > 1) {
        --rows;
        laid = start + layout->lineAt(rows).textStart();
    }
    const qreal height = layout->lineAt(rows - 1).y() + layout->lineAt(rows - 1).height();
    stretches_.push_back({start, laidRows_, rows, laidHeight_, std::move(layout)});
    laidUnits_ = laid;
    laidRows_ += rows;
    laidHeight_ += height;
    return true;
}

// Takes over the stretches well before an edit at `position`. The text, font, width and formats
// are not compared, so they must agree up to there; `old` is not to be used afterwards.
void LineLayout::KeepBefore(LineLayout&& old, int position)
{
    std::size_t kept = 0;
    while (kept + 1 < old.stretches_.size() && old.stretches_[kept + 1].start < position) ++kept;
    if (kept == 0) return;
    // Its last row may break differently after the edit, so it is laid out anew too: with starts
    // 0, 2000 and 4000 and an edit at 4100, only the first stretch is kept and layout resumes at
    // 2000.
    --kept;  // the stretch before the edit's
    const Stretch& next = old.stretches_[kept];
    laidUnits_ = next.start;
    laidRows_ = next.firstRow;
    laidHeight_ = next.top;
    stretches_.assign(std::make_move_iterator(old.stretches_.begin()),
        std::make_move_iterator(old.stretches_.begin() + static_cast<std::ptrdiff_t>(kept)));
}

bool LineLayout::HasRow(int row)
{
    while (row >= laidRows_)
        if (!LayOutMore(StretchUnits)) return false;
    return row >= 0;
}

// The row must be laid out already and not negative.
const LineLayout::Stretch& LineLayout::StretchOfRow(int row) const
{
    const auto after
        = std::upper_bound(stretches_.begin(), stretches_.end(), row, [](int r, const Stretch& stretch) { return r < stretch.firstRow; });
    return *(after - 1);
}

// A row past the end gives the last one. The layout pointer handed back belongs to its stretch and
// lasts only as long as that does.
LineLayout::Row LineLayout::RowAt(int row)
{
    row = std::max(0, row);
    while (row >= laidRows_ && LayOutMore(StretchUnits)) { }
    row = std::min(row, laidRows_ - 1);
    const Stretch& stretch = StretchOfRow(row);
    const QTextLine line = stretch.layout->lineAt(row - stretch.firstRow);
    return {stretch.layout.get(), line, stretch.start, stretch.top + line.y()};
}

LineLayout::Stretch& LineLayout::StretchOfPosition(int position)
{
    // A position where two stretches meet belongs to the later one; the text's end belongs to the
    // last.
    while ((position >= laidUnits_ || stretches_.empty()) && LayOutMore(StretchUnits)) { }
    const auto after
        = std::upper_bound(stretches_.begin(), stretches_.end(), position, [](int p, const Stretch& stretch) { return p < stretch.start; });
    return *(after == stretches_.begin() ? after : after - 1);
}

int LineLayout::RowOf(int position)
{
    position = std::clamp<int>(position, 0, static_cast<int>(text_.size()));
    const Stretch& stretch = StretchOfPosition(position);
    const QTextLine line = stretch.layout->lineForTextPosition(position - stretch.start);
    const int number = line.isValid() ? line.lineNumber() : stretch.rows - 1;
    // A layout may hold rows its stretch does not count, such as those EndAt() cut off; a position
    // there counts as in the last row that is.
    return stretch.firstRow + std::min(number, stretch.rows - 1);
}

// The first row start at or after `position`: with rows starting at 0, 80 and 160, 80 gives 80 and
// 81 gives 160.
int LineLayout::RowStartFrom(int position)
{
    if (position <= 0) return 0;
    while (laidUnits_ < position && LayOutMore(StretchUnits)) { }
    if (position >= text_.size()) return static_cast<int>(text_.size());
    const int row = RowOf(position - 1);
    // Where the next row is not laid out yet, it will start at `laidUnits_`, so nothing more need
    // be shaped.
    return row + 1 < laidRows_ ? RowAt(row + 1).Start() : laidUnits_;
}

// Cuts the text off at `rowStart`, which must be the start of a row, as the rows before it are
// kept without being laid out again.
void LineLayout::EndAt(int rowStart)
{
    if (rowStart >= text_.size()) return;
    while (laidUnits_ < rowStart && LayOutMore(StretchUnits)) { }
    if (rowStart < laidUnits_) {
        const int row = RowOf(rowStart);
        while (stretches_.back().firstRow > row) stretches_.pop_back();
        Stretch& last = stretches_.back();
        // The layout keeps its further rows; they are merely no longer counted.
        last.rows = row - last.firstRow;
        laidRows_ = row;
        laidHeight_ = last.top + last.layout->lineAt(row - last.firstRow).y();
        if (last.rows == 0) stretches_.pop_back();
    }
    laidUnits_ = rowStart;
    text_.truncate(rowStart);
}

int LineLayout::RowCount()
{
    while (LayOutMore(StretchUnits)) { }
    return laidRows_;
}

qreal LineLayout::Height()
{
    RowCount();
    return laidHeight_;
}

int LineLayout::NextCursorPosition(int position)
{
    position = std::clamp<int>(position, 0, static_cast<int>(text_.size()));
    const Stretch& stretch = StretchOfPosition(position);
    const int next = stretch.start + stretch.layout->nextCursorPosition(position - stretch.start);
    // After EndAt() a layout can still hold text past the end, so its answer is held within the
    // text.
    return std::clamp<int>(next, position, static_cast<int>(text_.size()));
}

// From a stretch's start the stretch before it knows the character before.
int LineLayout::PreviousCursorPosition(int position)
{
    position = std::clamp<int>(position, 0, static_cast<int>(text_.size()));
    if (position == 0) return 0;
    const Stretch& stretch = StretchOfPosition(position - 1);
    const int previous = stretch.start + stretch.layout->previousCursorPosition(position - stretch.start);
    return std::clamp(previous, 0, position);
}
