#include "cp932/cp932_codec.h"
#include "support/fixed_font.h"
#include "editor/line_parts.h"
#include "editor/view/row_map.h"
#include "support/japanese_line.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rows as offsets in the text, from a row's start to the next one's.
struct Span {
    std::size_t start;
    std::size_t end;
    friend bool operator==(const Span&, const Span&) = default;
};

std::ostream& operator<<(std::ostream& out, const Span& span)
{
    return out << "[" << span.start << ", " << span.end << ")";
}

// Qt's rows of each line of a text laid out whole, as offsets in the text.
std::vector<Span> QtRows(const QString& text, qreal width)
{
    std::vector<Span> rows;
    std::size_t lineStart = 0;
    for (const QString& line : text.split(u'\n')) {
        QTextLayout layout(line, FixedFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width);
            rows.push_back({lineStart + row.textStart(), lineStart + row.textStart() + row.textLength()});
        }
        layout.endLayout();
        lineStart += line.size() + 1;
    }
    return rows;
}

// Where Qt ends a row that starts at `start` in a line, laying out from there.
std::size_t QtRowEnd(const QString& line, std::size_t start, qreal width)
{
    QTextLayout layout(line.mid(static_cast<qsizetype>(start), 8192), FixedFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(width);
    layout.endLayout();
    return start + row.textLength();
}

class RowFlowTest : public testing::Test {
protected:
    void Load(const QString& text, int width)
    {
        std::string bytes;
        ASSERT_FALSE(EncodeCp932(text.toStdU16String(), bytes));
        store.Reset(std::move(bytes));
        rows.Forget();
        rows.SetFont(FixedFont());
        rows.SetRoom(width, 300);
        this->width = width;
    }

    Span SpanOf(RowMap::Row row) const
    {
        const RowMap::Paragraph& paragraph = rows.ParagraphAt(row.paragraph);
        const LineLayout::Row line = rows.RowLine(row);
        return {store.OffsetOf(rows.PlaceIn(paragraph, line.Start())), store.OffsetOf(rows.PlaceIn(paragraph, line.End()))};
    }

    std::vector<RowMap::Row> WalkDown(RowMap::Row from, std::size_t count = SIZE_MAX) const
    {
        std::vector<RowMap::Row> walked;
        for (std::optional<RowMap::Row> row = from; row && walked.size() < count; row = rows.NextRow(*row)) walked.push_back(*row);
        return walked;
    }

    std::vector<Span> Spans(const std::vector<RowMap::Row>& walked) const
    {
        std::vector<Span> spans;
        for (const RowMap::Row row : walked) spans.push_back(SpanOf(row));
        return spans;
    }

    // Each row goes on from the one before, and holds what Qt puts in a row from its start:
    // no row is cut short but at its line's end.
    void ExpectFullRowsThatFlowOn(const std::vector<Span>& spans, const QString& line) const
    {
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (i > 0) ASSERT_EQ(spans[i].start, spans[i - 1].end) << "row " << i;
            ASSERT_EQ(spans[i].end, QtRowEnd(line, spans[i].start, width)) << "row " << i << " " << spans[i];
        }
    }

    TextStore store;
    TextPlace caret;
    RowMap rows{store, caret};
    int width = 0;
};

TEST_F(RowFlowTest, RowsOfALongLineFromItsStartAreThoseQtLaysItOutInWhole)
{
    struct Case {
        qsizetype units;
        int width;
    };
    // 80 KiB, and over 1 MiB, as Shift_JIS.
    for (const Case test : {Case{40'000, 150}, Case{40'000, 517}, Case{530'000, 400}}) {
        SCOPED_TRACE(std::to_string(test.units) + " units at " + std::to_string(test.width) + " pixels");
        const QString line = JapaneseLine(test.units, 598, true);
        Load(line, test.width);
        ASSERT_TRUE(IsLaidOutInParts(store, 0));
        const std::vector<RowMap::Row> walked = WalkDown({});
        const std::vector<Span> expected = QtRows(line, test.width);
        ASSERT_EQ(Spans(walked), expected);
        // Going up through them counts every row: scroll values are the rows before.
        for (RowMap::Row row = walked.back(); const auto previous = rows.PreviousRow(row);) row = *previous;
        for (std::size_t i = 0; i < walked.size(); i += 97) {
            EXPECT_EQ(rows.ScrollValueOf(walked[i]), static_cast<int>(i));
            EXPECT_EQ(rows.RowOfScrollValue(static_cast<int>(i)), walked[i]) << "value " << i;
        }
    }
}

// A jump into the middle of a long line lands on rows laid out from a cut; going on down, and
// up through the parts before, every row is full and goes on from the one before.
TEST_F(RowFlowTest, RowsAfterAJumpIntoALongLineAreFullAndFlowOnBothWays)
{
    const QString line = JapaneseLine(60'000, 932, true);
    Load(line, 517);
    const RowMap::Row jumped = rows.RowOfScrollValue(static_cast<int>(rows.EstimatedRows() / 2));
    ASSERT_GT(rows.ParagraphAt(jumped.paragraph).first, 0u);
    ExpectFullRowsThatFlowOn(Spans(WalkDown(jumped, 400)), line);

    RowMap::Row top = jumped;
    for (int i = 0; i < 400; ++i) top = *rows.PreviousRow(top);
    const std::vector<RowMap::Row> down = WalkDown(top, 800);
    const std::vector<Span> spans = Spans(down);
    ExpectFullRowsThatFlowOn(spans, line);
    // Once found, the rows stand: up again through them, the same rows.
    std::vector<RowMap::Row> up{down.back()};
    while (up.size() < down.size()) up.insert(up.begin(), *rows.PreviousRow(up.front()));
    EXPECT_EQ(up, down);
    EXPECT_EQ(Spans(up), spans);
}

// Edits in a long line laid out row by row: from its start, its rows are again those of the
// edited line laid out whole, and the scroll values count them.
TEST_F(RowFlowTest, RowsAfterAnEditInALongLineAreThoseQtLaysTheEditedLineOutIn)
{
    struct Case {
        std::string name;
        std::size_t from;
        std::size_t to;
        QString units;
    };
    const std::vector<Case> cases = {
        {"a word typed within a part", 20'000, 20'000, u"[S00598]ABC"_qs},
        {"a character typed at a cut", 0, 0, u"あ"_qs},
        {"a stretch across cuts removed", 10'000, 16'000, {}},
        {"a line break typed", 30'000, 30'000, u"\n"_qs},
        {"so much removed that the line is laid out whole", 5'000, 39'000, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QString line = JapaneseLine(40'000, 1, true);
        Load(line, 400);
        const std::vector<RowMap::Row> before = WalkDown({});
        std::size_t from = test.from;
        std::size_t to = test.to;
        if (test.name == "a character typed at a cut") {
            // The second paragraph starts where the first ends, within a piece or at its start.
            from = to = store.OffsetOf(rows.ParagraphAt(0).end);
            ASSERT_GT(from, 0u);
        }
        const TextPlace changed = store.PlaceOfOffset(from);
        store.Replace(changed, store.PlaceOfOffset(to), test.units.toStdU16String());
        rows.Edited(changed, before[before.size() / 3].paragraph);
        line.replace(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from), test.units);
        const std::vector<RowMap::Row> walked = WalkDown({});
        ASSERT_EQ(Spans(walked), QtRows(line, 400));
        for (RowMap::Row row = walked.back(); const auto previous = rows.PreviousRow(row);) row = *previous;
        for (std::size_t i = 0; i < walked.size(); i += 31) EXPECT_EQ(rows.ScrollValueOf(walked[i]), static_cast<int>(i));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
