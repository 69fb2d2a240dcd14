#include "editor/view/row_map.h"
#include "support/fixed_font.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A row as Qt lays out a whole line at once, wrapping it as the editor does.
struct QtRow {
    int start;
    int end;
    qreal height;
};

std::vector<QtRow> QtRows(const QString& text, const QFont& font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
    layout.endLayout();
    std::vector<QtRow> rows;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        rows.push_back({line.textStart(), line.textStart() + line.textLength(), line.height()});
    }
    return rows;
}

constexpr int Width = 150;

// Lines that fit a row, wrap at spaces, wrap between Japanese characters, and hold nothing, as
// Shift_JIS bytes and as shown.
struct Line {
    std::string bytes;
    QString shown;
};
const std::vector<Line> Lines = {
    {"short", u"short"_qs},
    {"the quick brown fox jumps over the lazy dog and then over the quick brown fox again",
        u"the quick brown fox jumps over the lazy dog and then over the quick brown fox again"_qs},
    {"\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8",
        u"あいうえおあいうえおあいうえお"_qs},
    {"", QString()},
    {"end", u"end"_qs},
};

class RowMapTest : public testing::Test {
protected:
    RowMapTest()
    {
        std::string bytes;
        for (const Line& line : Lines) bytes += line.bytes + "\r\n";
        bytes.resize(bytes.size() - 2);
        store.Reset(std::move(bytes));
        rows.SetFont(FixedFont());
        rows.SetRoom(Width, 300);
    }

    // Every row of the text from the first on, each line's rows beside Qt's, and where each line
    // starts in the text.
    void ExpectRowsAsQtLaysThemOut(const std::vector<RowMap::Row>& walked)
    {
        std::size_t at = 0;
        std::size_t lineStart = 0;
        for (const Line& line : Lines) {
            const std::vector<QtRow> expected = QtRows(line.shown, FixedFont(), Width);
            for (std::size_t i = 0; i < expected.size(); ++i, ++at) {
                SCOPED_TRACE(line.shown.toStdString() + ", row " + std::to_string(i));
                ASSERT_LT(at, walked.size());
                const LineLayout::Row row = rows.RowLine(walked[at]);
                EXPECT_EQ(row.Start(), expected[i].start);
                EXPECT_EQ(row.End(), expected[i].end);
                EXPECT_EQ(row.line.height(), expected[i].height);
                // The place at the row's left is the row's start.
                EXPECT_EQ(store.OffsetOf(rows.PlaceAtX(walked[at], 0)), lineStart + expected[i].start);
            }
            lineStart += line.shown.size() + 1;
        }
        EXPECT_EQ(at, walked.size());
    }

    TextStore store;
    TextPlace caret;
    RowMap rows{store, caret};
};

TEST_F(RowMapTest, RowsDownAndUpAreThoseQtLaysEachLineOutIn)
{
    std::vector<RowMap::Row> down;
    for (std::optional<RowMap::Row> row = RowMap::Row{}; row; row = rows.NextRow(*row)) down.push_back(*row);
    ExpectRowsAsQtLaysThemOut(down);

    std::vector<RowMap::Row> up;
    for (std::optional<RowMap::Row> row = down.back(); row; row = rows.PreviousRow(*row)) up.insert(up.begin(), *row);
    EXPECT_EQ(up, down);
}

// Going up through the text corrects every line's estimate: scroll values then count rows
// exactly, both ways.
TEST_F(RowMapTest, ScrollValuesCountTheRowsFoundGoingUp)
{
    std::vector<RowMap::Row> down;
    for (std::optional<RowMap::Row> row = RowMap::Row{}; row; row = rows.NextRow(*row)) down.push_back(*row);
    for (RowMap::Row row = down.back(); const auto previous = rows.PreviousRow(row);) row = *previous;
    EXPECT_EQ(rows.EstimatedRows() + 1, static_cast<std::ptrdiff_t>(down.size()));
    for (std::size_t i = 0; i < down.size(); ++i) {
        EXPECT_EQ(rows.ScrollValueOf(down[i]), static_cast<int>(i));
        EXPECT_EQ(rows.RowOfScrollValue(static_cast<int>(i)), down[i]) << "value " << i;
    }
}

// The preedit text is laid out at the caret, and a position within it is the caret's place.
TEST_F(RowMapTest, PreeditIsLaidOutAtTheCaret)
{
    caret = store.PlaceOfOffset(Lines[0].shown.size() + 1 + 10);  // in the second line
    rows.SetPreedit(u"かなかな"_qs, {}, 0);
    const RowMap::Paragraph& paragraph = rows.ParagraphOf(caret);
    const QString shown = QString(Lines[1].shown).insert(10, u"かなかな"_qs);
    EXPECT_EQ(paragraph.layout->Text(), shown);
    const std::vector<QtRow> expected = QtRows(shown, FixedFont(), Width);
    ASSERT_EQ(paragraph.layout->RowCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < paragraph.layout->RowCount(); ++i) EXPECT_EQ(paragraph.layout->RowAt(i).End(), expected[i].end);
    for (int position = 10; position <= 14; ++position) EXPECT_EQ(rows.PlaceIn(paragraph, position), caret) << position;
    EXPECT_EQ(rows.PositionIn(paragraph, {caret.piece, caret.unit + 1}), 15);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
