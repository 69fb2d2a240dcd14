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
// Units past a part's cut laid out with it, for the row that holds the cut to end in: a few rows.
constexpr qsizetype CarriedUnits = 256;

}  // namespace

std::size_t RowMap::CutBefore(std::size_t piece) const
{
    const auto found = cutsBefore_.find(piece);
    return found != cutsBefore_.end() ? found->second : cutsBefore_.emplace(piece, PartStart(store_, piece)).first->second;
}

std::size_t RowMap::CutAfter(std::size_t piece) const
{
    const std::size_t cut = CutBefore(piece);
    const auto found = cutsAfter_.find(cut);
    return found != cutsAfter_.end() ? found->second : cutsAfter_.emplace(cut, PartEnd(store_, cut)).first->second;
}

bool RowMap::InParts(std::size_t lineStart) const
{
    const auto found = inParts_.find(lineStart);
    return found != inParts_.end() ? found->second : inParts_.emplace(lineStart, IsLaidOutInParts(store_, lineStart)).first->second;
}

RowMap::Paragraph& RowMap::ParagraphAt(std::size_t first) const
{
    if (const auto found = paragraphs_.find(first); found != paragraphs_.end()) return *found->second;
    first = std::min(first, store_.PieceCount() - 1);
    const std::size_t lineStart = store_.FirstPieceOfLineAt(first);
    if (first == lineStart) return Make({first, 0});
    if (const auto known = flowStarts_.find(first); known != flowStarts_.end() && InParts(lineStart)) return Make({first, known->second});
    return ParagraphOf({first, 0});
}

RowMap::Paragraph& RowMap::ParagraphOf(TextPlace place) const
{
    place = store_.Normalized(place);
    const std::size_t lineStart = store_.FirstPieceOfLineAt(place.piece);
    if (place.piece == lineStart || !InParts(lineStart)) return ParagraphAt(lineStart);
    // The last start known at or before the place in its line, then on from it: paragraphs laid
    // out end where the next starts; one not laid out reaches at least to its cut. A start at the
    // caret is passed over while there is a preedit there, which the paragraph before may hold.
    TextPlace start{lineStart, 0};
    for (auto known = flowStarts_.upper_bound(place.piece); known != flowStarts_.begin();) {
        --known;
        if (known->first <= lineStart) break;
        if (!preedit_.isEmpty() && TextPlace{known->first, known->second} == caret_) continue;
        if (known->first < place.piece || known->second <= place.unit) {
            start = {known->first, known->second};
            break;
        }
    }
    while (true) {
        const std::size_t cut = CutAfter(start.piece);
        if (place.piece < cut) return ParagraphAt(start.piece);
        // Nothing known reaches the place's part: it starts at its cut.
        if (!paragraphs_.contains(start.piece) && CutBefore(place.piece) != cut) {
            const std::size_t guess = CutBefore(place.piece);
            flowStarts_[guess] = 0;
            return ParagraphAt(guess);
        }
        Paragraph& paragraph = ParagraphAt(start.piece);
        if (!paragraph.goesOn || place < paragraph.end) return paragraph;
        start = paragraph.end;
    }
}

RowMap::Paragraph& RowMap::ParagraphBefore(const Paragraph& paragraph) const
{
    const TextPlace start = paragraph.Start();
    if (start.unit > 0) return ParagraphOf({start.piece, start.unit - 1});
    std::size_t piece = start.piece - std::min<std::size_t>(start.piece, 1);
    if (store_.Piece(piece).EndsLine()) return ParagraphOf({piece, store_.UnitLength(piece)});
    while (piece > 0 && store_.UnitLength(piece) == 0 && !store_.Piece(piece - 1).EndsLine()) --piece;
    return ParagraphOf({piece, std::max<std::size_t>(store_.UnitLength(piece), 1) - 1});
}

RowMap::Paragraph& RowMap::Make(TextPlace start, std::unique_ptr<LineLayout> kept, TextPlace changed) const
{
    auto paragraph = std::make_unique<Paragraph>();
    paragraph->first = start.piece;
    // The paragraph's own text, up to the cut after it; past the cut, more text for its last row
    // to end in, as many units again as it takes.
    const std::size_t cut = CutAfter(start.piece);
    std::size_t next = start.piece;
    QString text;
    const auto take = [&] {
        std::u16string units = store_.Units(next);
        const std::size_t skipped = next == start.piece ? std::min(start.unit, units.size()) : 0;
        paragraph->starts.push_back(static_cast<int>(text.size()) - static_cast<int>(skipped));
        text += QString::fromStdU16String(units.substr(skipped));
        ++next;
    };
    const auto lineEnded = [&] { return next >= store_.PieceCount() || store_.Piece(next - 1).EndsLine(); };
    while (next < cut) take();
    const auto own = static_cast<int>(text.size());
    const qreal width = std::max(1, width_);
    for (qsizetype carry = CarriedUnits;; carry *= 4) {
        while (!lineEnded() && text.size() < own + carry) take();
        QString laid = text;
        QList<QTextLayout::FormatRange> formats;
        int caret = -1;
        const auto preedit = static_cast<int>(preedit_.size());
        if (!preedit_.isEmpty() && caret_ >= paragraph->Start() && caret_.piece < paragraph->End()) {
            caret = std::min(paragraph->starts[caret_.piece - start.piece] + static_cast<int>(caret_.unit), static_cast<int>(text.size()));
            laid.insert(caret, preedit_);
            for (QTextLayout::FormatRange range : preeditFormats_) {
                range.start += caret;
                formats.append(range);
            }
        }
        paragraph->layout = std::make_unique<LineLayout>(std::move(laid), font_, width, std::move(formats));
        if (kept) paragraph->layout->KeepBefore(std::move(*kept), PositionIn(*paragraph, changed));
        kept.reset();
        // A line laid out whole, or its last part, ends with the line.
        const auto lineEnd = [&] { paragraph->end = {next - 1, store_.UnitLength(next - 1)}; };
        if (lineEnded() && text.size() == own) {
            lineEnd();
            break;
        }
        // The next paragraph starts where the row holding the cut ends, never within the preedit
        // nor right after it, where it would start at the caret and show the preedit again; the
        // line's last part stays a paragraph of its own, however short, so that an edit there
        // lays out only it.
        const bool preeditBefore = caret >= 0 && caret < own;
        int end = paragraph->layout->RowStartFrom(own + (preeditBefore ? preedit : 0));
        if (caret >= 0 && end > caret && end <= caret + preedit) end = paragraph->layout->RowStartFrom(caret + preedit + 1);
        if (end >= paragraph->layout->Text().size()) {
            if (!lineEnded()) continue;
            lineEnd();
            break;
        }
        paragraph->layout->EndAt(end);
        const int plainEnd = end - (caret >= 0 && end > caret ? preedit : 0);
        const auto index = static_cast<std::size_t>(
            std::upper_bound(paragraph->starts.begin(), paragraph->starts.end(), plainEnd) - paragraph->starts.begin() - 1);
        paragraph->end = {start.piece + index, static_cast<std::size_t>(plainEnd - paragraph->starts[index])};
        paragraph->goesOn = true;
        paragraph->starts.resize(paragraph->end.unit == 0 ? index : index + 1);
        break;
    }
    Paragraph& made = *paragraphs_.insert_or_assign(start.piece, std::move(paragraph)).first->second;
    if (made.goesOn || made.first != store_.FirstPieceOfLineAt(made.first)) Flowed(made);
    return made;
}

void RowMap::Flowed(const Paragraph& paragraph) const
{
    // Starts known within the paragraph were found from a part laid out from elsewhere: this one
    // goes on from the part before, or is as far as anything before is known.
    const TextPlace start = paragraph.Start();
    const std::size_t through = paragraph.goesOn ? paragraph.end.piece : paragraph.End();
    for (auto known = flowStarts_.upper_bound(start.piece); known != flowStarts_.end() && known->first < through;) {
        Retire(known->first);
        known = flowStarts_.erase(known);
    }
    if (!paragraph.goesOn) return;
    const auto [known, added] = flowStarts_.try_emplace(paragraph.end.piece, paragraph.end.unit);
    if (!added && known->second != paragraph.end.unit) {
        Retire(known->first);
        known->second = paragraph.end.unit;
    }
}

void RowMap::Retire(std::size_t first) const
{
    if (const auto found = paragraphs_.find(first); found != paragraphs_.end()) {
        retired_.push_back(std::move(found->second));
        paragraphs_.erase(found);
    }
    rowCorrections_.Set(first, 0);
}

bool RowMap::HoldsPreedit(const Paragraph& paragraph) const
{
    return !preedit_.isEmpty() && caret_ >= paragraph.Start() && (caret_ < paragraph.end || (!paragraph.goesOn && caret_ == paragraph.end));
}

int RowMap::PositionIn(const Paragraph& paragraph, TextPlace place) const
{
    const bool holdsPreedit = HoldsPreedit(paragraph);
    const auto length = static_cast<int>(paragraph.layout->Text().size() - (holdsPreedit ? preedit_.size() : 0));
    if (place.piece < paragraph.first) return 0;
    const std::size_t index = place.piece - paragraph.first;
    if (index >= paragraph.starts.size()) return static_cast<int>(paragraph.layout->Text().size());
    const int position = std::clamp(paragraph.starts[index] + static_cast<int>(place.unit), 0, length);
    if (!holdsPreedit) return position;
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
    return paragraph.starts.front() < 0 || (paragraph.first > 0 && !store_.Piece(paragraph.first - 1).EndsLine());
}

void RowMap::DropLayouts()
{
    paragraphs_.clear();
    retired_.clear();
    cutsBefore_.clear();
    cutsAfter_.clear();
    inParts_.clear();
}

void RowMap::DropLayoutsIfMany()
{
    retired_.clear();
    if (paragraphs_.size() > MaxKeptParagraphs) DropLayouts();
}

void RowMap::Forget()
{
    DropLayouts();
    flowStarts_.clear();
    rowCorrections_.Clear();
}

void RowMap::Edited(TextPlace changed, std::size_t keptFrom)
{
    cutsBefore_.clear();
    cutsAfter_.clear();
    inParts_.clear();
    // The paragraph of the edit starts where it did: the pieces before the change are as they were.
    const std::size_t lineStart = store_.FirstPieceOfLineAt(changed.piece);
    const bool inParts = InParts(lineStart);
    const auto knownStart = [&](TextPlace place) {
        for (auto known = flowStarts_.upper_bound(place.piece); inParts && known != flowStarts_.begin();) {
            --known;
            if (known->first <= lineStart) break;
            if (known->first < place.piece || known->second <= place.unit) return TextPlace{known->first, known->second};
        }
        return TextPlace{lineStart, 0};
    };
    TextPlace start = knownStart(changed);
    // Within the first row of a part that goes on from one laid out before it, the edit can move
    // where that part's last row ends (what is typed there may fit on it): it is laid out again too.
    if (start.piece != lineStart) {
        const TextPlace before = knownStart(
            start.unit > 0 ? TextPlace{start.piece, start.unit - 1} : TextPlace{start.piece - 1, store_.UnitLength(start.piece - 1)});
        const auto laid = paragraphs_.find(before.piece);
        if (laid != paragraphs_.end() && laid->second->Start() == before && laid->second->end == start && EditedInFirstRow(start, changed))
            start = before;
    }
    std::unique_ptr<Paragraph> edited;
    std::vector<std::unique_ptr<Paragraph>> before;
    if (preedit_.isEmpty()) {
        if (const auto found = paragraphs_.find(start.piece); found != paragraphs_.end() && found->second->Start() == start)
            edited = std::move(found->second);
        // The part the edited one goes on from stays too: it is what finds where that one starts.
        for (auto& [first, paragraph] : paragraphs_)
            if (paragraph && ((first >= keptFrom && paragraph->end <= start) || (paragraph->goesOn && paragraph->end == start)))
                before.push_back(std::move(paragraph));
    }
    DropLayouts();
    flowStarts_.erase(flowStarts_.upper_bound(start.piece), flowStarts_.end());
    rowCorrections_.ForgetFrom(start.piece);
    for (auto& paragraph : before) paragraphs_.emplace(paragraph->first, std::move(paragraph));
    if (edited) Make(start, std::move(edited->layout), changed);
}

bool RowMap::EditedInFirstRow(TextPlace start, TextPlace changed) const
{
    const auto found = paragraphs_.find(start.piece);
    if (found == paragraphs_.end() || found->second->Start() != start) return true;
    const Paragraph& paragraph = *found->second;
    return PositionIn(paragraph, changed) <= paragraph.layout->RowAt(0).End();
}

LineLayout::Row RowMap::RowLine(Row row) const
{
    return ParagraphAt(row.paragraph).layout->RowAt(row.row);
}

std::optional<RowMap::Row> RowMap::NextRow(Row row) const
{
    const Paragraph& paragraph = ParagraphAt(row.paragraph);
    if (paragraph.layout->HasRow(row.row + 1)) return Row{paragraph.first, row.row + 1};
    if (paragraph.Next() < store_.PieceCount()) return Row{paragraph.Next(), 0};
    return std::nullopt;
}

std::optional<RowMap::Row> RowMap::PreviousRow(Row row) const
{
    if (row.row > 0) return Row{row.paragraph, row.row - 1};
    const Paragraph& at = ParagraphAt(row.paragraph);
    if (at.Start() == TextPlace{}) return std::nullopt;
    const Paragraph& paragraph = ParagraphBefore(at);
    const int rows = paragraph.layout->RowCount();
    CorrectRows(paragraph);
    return Row{paragraph.first, rows - 1};
}

RowMap::Row RowMap::RowOf(TextPlace place) const
{
    const Paragraph& paragraph = ParagraphOf(place);
    return {paragraph.first, paragraph.layout->RowOf(PositionIn(paragraph, place))};
}

qreal RowMap::XOf(TextPlace place) const
{
    const LineLayout::Row line = RowLine(RowOf(place));
    return line.line.cursorToX(PositionIn(ParagraphOf(place), place) - line.offset);
}

TextPlace RowMap::PlaceAtX(Row row, qreal x, QTextLine::CursorPosition edge) const
{
    const LineLayout::Row line = RowLine(row);
    return PlaceIn(ParagraphAt(row.paragraph), std::clamp(line.offset + line.line.xToCursor(x, edge), line.Start(), line.End()));
}

RowMap::Row RowMap::LastTopRow() const
{
    const std::size_t last = store_.PieceCount() - 1;
    const Paragraph& paragraph = ParagraphOf({last, store_.UnitLength(last)});
    return TopRowAbove({paragraph.first, paragraph.layout->RowCount() - 1});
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
    const std::size_t after = store_.EstimatedRowsBefore(store_.PieceCount(), cells) - store_.EstimatedRowsBefore(paragraph.Next(), cells);
    const int pages = 2 * RowsPerPage() + 2;
    return after <= static_cast<std::size_t>(pages) && !paragraph.layout->HasRow(row.row + pages);
}

bool RowMap::EndIsQuick() const
{
    const qreal room = height_;
    qreal height = 0;
    const std::size_t last = store_.PieceCount() - 1;
    for (const Paragraph* paragraph = &ParagraphOf({last, store_.UnitLength(last)}); height < room;
         paragraph = &ParagraphBefore(*paragraph)) {
        // A part of a line too long to lay out whole counts as long: the rest of its line goes on.
        if (!paragraph->layout->Complete() && (GoesOnFromThePartBefore(*paragraph) || paragraph->layout->Text().size() > ExactEndUnits))
            return false;
        height += paragraph->layout->Height();
        if (paragraph->Start() == TextPlace{}) break;
        // Going up into the part before would lay that part out whole, to find where it ends.
        if (height < room && GoesOnFromThePartBefore(*paragraph)) return false;
    }
    return true;
}

RowMap::Row RowMap::ClampedTop(Row top) const
{
    top.paragraph = ParagraphAt(top.paragraph).first;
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
        paragraph = ParagraphOf({store_.PieceOfEstimatedRow(estimated, cells).first, 0}).first;
        const std::ptrdiff_t before = RowCorrectionBefore(paragraph);
        if (before == correction) break;
        correction = before;
    }
    for (int step = 0; step < 8 && ParagraphAt(paragraph).Start() != TextPlace{} && start(paragraph) > target; ++step)
        paragraph = ParagraphBefore(ParagraphAt(paragraph)).first;
    for (int step = 0; step < 8; ++step) {
        const Paragraph& at = ParagraphAt(paragraph);
        const auto row = static_cast<int>(std::clamp<std::ptrdiff_t>(target - start(paragraph), 0, INT_MAX));
        if (at.layout->HasRow(row) || at.Next() >= store_.PieceCount() || start(at.Next()) > target) break;
        paragraph = at.Next();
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

void RowMap::CorrectRows(const Paragraph& paragraph) const
{
    const std::size_t cells = CellsPerRow();
    const auto estimated = static_cast<std::ptrdiff_t>(
        store_.EstimatedRowsBefore(paragraph.Next(), cells) - store_.EstimatedRowsBefore(paragraph.first, cells));
    rowCorrections_.Set(paragraph.first, paragraph.layout->RowCount() - estimated);
}
