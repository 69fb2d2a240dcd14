#include "row_map.h"

#include "editor/line_parts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Layouts of lines out of view are dropped once there are this many.
constexpr std::size_t MaxKeptParagraphs = 1024;
// The end is worked out exactly where the last line is no longer than this.
constexpr qsizetype ExactEndUnits = 4096;

}  // namespace

std::size_t RowMap::ParagraphStart(std::size_t piece) const
{
    piece = std::min(piece, store_.PieceCount() - 1);
    if (piece == 0 || store_.Piece(piece - 1).EndsLine()) return piece;
    const auto found = partStarts_.find(piece);
    return found != partStarts_.end() ? found->second : partStarts_.emplace(piece, PartStart(store_, piece)).first->second;
}

RowMap::Paragraph& RowMap::ParagraphAt(std::size_t first) const
{
    if (const auto found = paragraphs_.find(first); found != paragraphs_.end()) return *found->second;
    auto paragraph = std::make_unique<Paragraph>();
    paragraph->first = first;
    QString text;
    for (std::size_t piece = first, end = PartEnd(store_, first); piece < end; ++piece) {
        paragraph->starts.push_back(static_cast<int>(text.size()));
        text += QString::fromStdU16String(store_.Units(piece));
    }
    QList<QTextLayout::FormatRange> formats;
    if (HoldsPreedit(*paragraph)) {
        const int at = paragraph->starts[caret_.piece - first] + static_cast<int>(caret_.unit);
        text.insert(at, preedit_);
        for (QTextLayout::FormatRange range : preeditFormats_) {
            range.start += at;
            formats.append(range);
        }
    }
    const qreal width = std::max(1, width_);
    paragraph->layout = std::make_unique<LineLayout>(std::move(text), font_, width, std::move(formats));
    return *paragraphs_.emplace(first, std::move(paragraph)).first->second;
}

bool RowMap::HoldsPreedit(const Paragraph& paragraph) const
{
    return !preedit_.isEmpty() && caret_.piece >= paragraph.first && caret_.piece < paragraph.End();
}

int RowMap::PositionIn(const Paragraph& paragraph, TextPlace place) const
{
    const auto index = std::min(place.piece - std::min(place.piece, paragraph.first), paragraph.starts.size() - 1);
    const int position = paragraph.starts[index] + static_cast<int>(place.unit);
    if (!HoldsPreedit(paragraph)) return position;
    const int caret = paragraph.starts[caret_.piece - paragraph.first] + static_cast<int>(caret_.unit);
    return position > caret ? position + static_cast<int>(preedit_.size()) : position;
}

TextPlace RowMap::PlaceIn(const Paragraph& paragraph, int position) const
{
    auto length = static_cast<int>(paragraph.layout->Text().size());
    if (HoldsPreedit(paragraph)) {
        const int caret = paragraph.starts[caret_.piece - paragraph.first] + static_cast<int>(caret_.unit);
        length -= static_cast<int>(preedit_.size());
        if (position > caret) position = std::max(caret, position - static_cast<int>(preedit_.size()));
    }
    position = std::clamp(position, 0, length);
    const auto index = static_cast<std::size_t>(
        std::upper_bound(paragraph.starts.begin(), paragraph.starts.end(), position) - paragraph.starts.begin() - 1);
    return {paragraph.first + index, static_cast<std::size_t>(position - paragraph.starts[index])};
}

int RowMap::DrawnCaretUnit(const Paragraph& paragraph) const
{
    return PositionIn(paragraph, caret_) + (HoldsPreedit(paragraph) ? preeditCaret_ : 0);
}

bool RowMap::GoesOnFromThePartBefore(const Paragraph& paragraph) const
{
    return paragraph.first > 0 && !store_.Piece(paragraph.first - 1).EndsLine();
}

void RowMap::DropLayouts()
{
    paragraphs_.clear();
    partStarts_.clear();
}

void RowMap::DropLayoutsIfMany()
{
    if (paragraphs_.size() > MaxKeptParagraphs) DropLayouts();
}

void RowMap::Forget()
{
    DropLayouts();
    rowCorrections_.clear();
}

void RowMap::Edited(TextPlace changed, std::size_t keptFrom)
{
    partStarts_.clear();
    const std::size_t editedFirst = ParagraphStart(changed.piece);
    std::unique_ptr<Paragraph> edited;
    std::vector<std::unique_ptr<Paragraph>> before;
    if (preedit_.isEmpty()) {
        if (const auto found = paragraphs_.find(editedFirst); found != paragraphs_.end()) edited = std::move(found->second);
        for (auto& [first, paragraph] : paragraphs_)
            if (paragraph && first >= keptFrom && paragraph->End() <= editedFirst) before.push_back(std::move(paragraph));
    }
    DropLayouts();
    rowCorrections_.erase(rowCorrections_.lower_bound(editedFirst), rowCorrections_.end());
    for (auto& paragraph : before)
        if (ParagraphStart(paragraph->first) == paragraph->first && PartEnd(store_, paragraph->first) == paragraph->End())
            paragraphs_.emplace(paragraph->first, std::move(paragraph));
    if (edited) {
        Paragraph& paragraph = ParagraphAt(editedFirst);
        paragraph.layout->KeepBefore(std::move(*edited->layout), PositionIn(paragraph, changed));
    }
}

LineLayout::Row RowMap::RowLine(Row row) const
{
    return ParagraphAt(row.paragraph).layout->RowAt(row.row);
}

std::optional<RowMap::Row> RowMap::NextRow(Row row) const
{
    const Paragraph& paragraph = ParagraphAt(row.paragraph);
    if (paragraph.layout->HasRow(row.row + 1)) return Row{row.paragraph, row.row + 1};
    if (paragraph.End() < store_.PieceCount()) return Row{paragraph.End(), 0};
    return std::nullopt;
}

std::optional<RowMap::Row> RowMap::PreviousRow(Row row) const
{
    if (row.row > 0) return Row{row.paragraph, row.row - 1};
    if (row.paragraph == 0) return std::nullopt;
    const std::size_t previous = ParagraphStart(row.paragraph - 1);
    const Paragraph& paragraph = ParagraphAt(previous);
    const int rows = paragraph.layout->RowCount();
    CorrectRows(paragraph);
    return Row{previous, rows - 1};
}

RowMap::Row RowMap::RowOf(TextPlace place) const
{
    const Paragraph& paragraph = ParagraphOf(place.piece);
    return {paragraph.first, paragraph.layout->RowOf(PositionIn(paragraph, place))};
}

qreal RowMap::XOf(TextPlace place) const
{
    const LineLayout::Row line = RowLine(RowOf(place));
    return line.line.cursorToX(PositionIn(ParagraphOf(place.piece), place) - line.offset);
}

TextPlace RowMap::PlaceAtX(Row row, qreal x, QTextLine::CursorPosition edge) const
{
    const LineLayout::Row line = RowLine(row);
    return PlaceIn(ParagraphAt(row.paragraph), std::clamp(line.offset + line.line.xToCursor(x, edge), line.Start(), line.End()));
}

RowMap::Row RowMap::LastTopRow() const
{
    const std::size_t last = ParagraphStart(store_.PieceCount() - 1);
    return TopRowAbove({last, ParagraphAt(last).layout->RowCount() - 1});
}

RowMap::Row RowMap::TopRowAbove(Row bottom) const
{
    const qreal room = height_;
    qreal height = RowHeight(bottom);
    Row row = bottom;
    for (auto previous = PreviousRow(row); previous && height + RowHeight(*previous) <= room; previous = PreviousRow(row)) {
        height += RowHeight(*previous);
        row = *previous;
    }
    return row;
}

bool RowMap::NearEnd(Row row) const
{
    const std::size_t cells = CellsPerRow();
    const Paragraph& paragraph = ParagraphAt(row.paragraph);
    const std::size_t after = store_.EstimatedRowsBefore(store_.PieceCount(), cells) - store_.EstimatedRowsBefore(paragraph.End(), cells);
    const int pages = 2 * RowsPerPage() + 2;
    return after <= static_cast<std::size_t>(pages) && !paragraph.layout->HasRow(row.row + pages);
}

bool RowMap::EndIsQuick() const
{
    const qreal room = height_;
    qreal height = 0;
    for (std::size_t end = store_.PieceCount(); end > 0 && height < room;) {
        const Paragraph& paragraph = ParagraphAt(ParagraphStart(end - 1));
        // A part of a line too long to lay out whole counts as long: the rest of its line goes on.
        if (!paragraph.layout->Complete() && (GoesOnFromThePartBefore(paragraph) || paragraph.layout->Text().size() > ExactEndUnits))
            return false;
        height += paragraph.layout->Height();
        end = paragraph.first;
    }
    return true;
}

RowMap::Row RowMap::ClampedTop(Row top) const
{
    top.paragraph = ParagraphStart(top.paragraph);
    if (!ParagraphAt(top.paragraph).layout->HasRow(top.row)) top.row = ParagraphAt(top.paragraph).layout->RowCount() - 1;
    qreal height = 0;
    std::optional<Row> row = top;
    for (; row && height < height_; row = NextRow(*row)) height += RowHeight(*row);
    return row ? top : std::min(top, LastTopRow());
}

std::pair<RowMap::Row, qreal> RowMap::RowAtY(Row top, qreal topY, qreal y) const
{
    Row row = top;
    for (int rows = 0;; ++rows) {
        const qreal height = RowHeight(row);
        const auto next = NextRow(row);
        if (y < topY + height || !next || rows > RowsPerPage() + 2) return std::pair{row, topY};
        topY += height;
        row = *next;
    }
}

std::optional<qreal> RowMap::RowTop(Row top, qreal topY, Row row) const
{
    std::optional<Row> at = top;
    for (int rows = 0; at && rows <= 2 * RowsPerPage() + 2; ++rows) {
        if (*at == row) return topY;
        if (row < top) {
            at = PreviousRow(*at);
            if (at) topY -= RowHeight(*at);
        } else {
            topY += RowHeight(*at);
            at = NextRow(*at);
        }
    }
    return std::nullopt;
}

int RowMap::RowsPerPage() const
{
    // A laid-out line is as high as the font's height rounded up.
    const int rowHeight = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font_).height())));
    return std::max(1, height_ / rowHeight);
}

// Half-width characters in a row, for estimating the rows of lines not laid out.
std::size_t RowMap::CellsPerRow() const
{
    const qreal cell = std::max<qreal>(1, QFontMetricsF(font_).horizontalAdvance(u'x'));
    return static_cast<std::size_t>(std::max<qreal>(1, width_ / cell));
}

int RowMap::ScrollValueOf(Row row) const
{
    const auto rows = static_cast<std::ptrdiff_t>(store_.EstimatedRowsBefore(row.paragraph, CellsPerRow()))
        + RowCorrectionBefore(row.paragraph) + row.row;
    return static_cast<int>(std::clamp<std::ptrdiff_t>(rows, 0, INT_MAX));
}

RowMap::Row RowMap::RowOfScrollValue(int value) const
{
    const std::size_t cells = CellsPerRow();
    const auto target = static_cast<std::ptrdiff_t>(std::max(value, 0));
    const auto start = [&](std::size_t paragraph) {
        return static_cast<std::ptrdiff_t>(store_.EstimatedRowsBefore(paragraph, cells)) + RowCorrectionBefore(paragraph);
    };
    // The corrections before the paragraph found move where it starts: a few rounds settle it,
    // then a paragraph that starts past the value gives way to the one before, and one that
    // ends before it to the next.
    std::size_t paragraph = 0;
    std::ptrdiff_t correction = 0;
    for (int round = 0; round < 4; ++round) {
        const auto estimated = static_cast<std::size_t>(std::max<std::ptrdiff_t>(target - correction, 0));
        paragraph = ParagraphStart(store_.PieceOfEstimatedRow(estimated, cells).first);
        const std::ptrdiff_t before = RowCorrectionBefore(paragraph);
        if (before == correction) break;
        correction = before;
    }
    for (int step = 0; step < 8 && paragraph > 0 && start(paragraph) > target; ++step) paragraph = ParagraphStart(paragraph - 1);
    for (int step = 0; step < 8; ++step) {
        const Paragraph& at = ParagraphAt(paragraph);
        const auto row = static_cast<int>(std::clamp<std::ptrdiff_t>(target - start(paragraph), 0, INT_MAX));
        if (at.layout->HasRow(row) || at.End() >= store_.PieceCount() || start(at.End()) > target) break;
        paragraph = at.End();
    }
    int row = static_cast<int>(std::clamp<std::ptrdiff_t>(target - start(paragraph), 0, INT_MAX));
    if (!ParagraphAt(paragraph).layout->HasRow(row)) row = ParagraphAt(paragraph).layout->RowCount() - 1;
    return {paragraph, row};
}

std::ptrdiff_t RowMap::EstimatedRows() const
{
    return static_cast<std::ptrdiff_t>(store_.EstimatedRowsBefore(store_.PieceCount(), CellsPerRow()))
        + RowCorrectionBefore(store_.PieceCount());
}

std::ptrdiff_t RowMap::RowCorrectionBefore(std::size_t paragraph) const
{
    std::ptrdiff_t correction = 0;
    for (auto at = rowCorrections_.begin(); at != rowCorrections_.end() && at->first < paragraph; ++at) correction += at->second;
    return correction;
}

void RowMap::CorrectRows(const Paragraph& paragraph) const
{
    const std::size_t cells = CellsPerRow();
    const auto estimated = static_cast<std::ptrdiff_t>(
        store_.EstimatedRowsBefore(paragraph.End(), cells) - store_.EstimatedRowsBefore(paragraph.first, cells));
    const std::ptrdiff_t correction = paragraph.layout->RowCount() - estimated;
    if (correction != 0) rowCorrections_[paragraph.first] = correction;
}
