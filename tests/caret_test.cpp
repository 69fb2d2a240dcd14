#include "editor/view/caret.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Move = Caret::Move;

// The caret on the rows of a text as the editor lays them out: IPAGothic of 16 pixels, whose
// half-width characters are 8 pixels wide, in rows 150 pixels wide (18 of them to a row).
class CaretOnRows {
public:
    explicit CaretOnRows(std::string bytes)
    {
        store.Reset(std::move(bytes));
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(16);
        rows.SetFont(font);
        rows.SetRoom(150, 300);
    }

    TextPlace At(std::size_t offset) const { return store.PlaceOfOffset(offset); }
    std::size_t Offset(TextPlace place) const { return store.OffsetOf(store.Normalized(place)); }

    TextStore store;
    Caret caret{store};
    RowMap rows{store, caret.Place()};
};

const std::string Columns = "0123456789\r\nab\r\n0123456789";
const std::string Wrapped = "the quick brown fox jumps over the lazy dog";
// A line of more than 64 KiB with no word boundary is laid out in parts cut within its one word.
const std::string OneLongWord = std::string(70000, 'a') + "\r\nend";

struct KeyMoves {
    const char* name;
    const std::string& text;
    std::size_t from;
    std::vector<Move> moves;
    std::size_t to;
};

TEST(CaretTest, KeysMoveTheCaretAsQtsOwnTextControlsDo)
{
    const KeyMoves cases[] = {
        {"Down through a shorter line comes back to the column it left", Columns, 8, {Move::NextRow, Move::NextRow}, 22},
        {"a move across forgets that column", Columns, 8,
            {Move::NextRow, Move::NextRow, Move::PreviousChar, Move::PreviousRow, Move::PreviousRow}, 7},
        {"Up on the first row stays", Columns, 8, {Move::PreviousRow}, 8},
        {"Down on the last row stays", Columns, 20, {Move::NextRow}, 20},
        {"Home and End go by rows, not lines", Wrapped, 18, {Move::RowStart}, 16},
        {"End of a wrapped row stops before the space it ends in", Wrapped, 0, {Move::RowEnd}, 15},
        {"End of the last row is the line's end", Wrapped, 40, {Move::RowEnd}, Wrapped.size()},
        {"Ctrl+Right goes over a word cut across the parts of a long line", OneLongWord, 0, {Move::NextWord}, 70000},
        {"Ctrl+Left goes back over it", OneLongWord, 70000, {Move::PreviousWord}, 0},
        {"Ctrl+Right at a line's end goes to the next line", OneLongWord, 70000, {Move::NextWord}, 70001},
        {"Ctrl+Left at a line's start goes to the line's end before", OneLongWord, 70001, {Move::PreviousWord}, 70000},
    };
    for (const KeyMoves& keys : cases) {
        CaretOnRows on(keys.text);
        on.caret.MoveTo(on.At(keys.from), false);
        for (const Move move : keys.moves) on.caret.Go(on.rows, move, false);
        EXPECT_EQ(on.Offset(on.caret.Place()), keys.to) << keys.name;
        EXPECT_FALSE(on.caret.HasSelection()) << keys.name;
    }
}

// Left and Right without Shift end a selection at its edge, whichever way it was made; with
// Shift they move its caret, the anchor staying.
TEST(CaretTest, ArrowsEndOrExtendASelection)
{
    CaretOnRows on(Columns);
    const auto selection = [&] { return std::pair{on.Offset(on.caret.Anchor()), on.Offset(on.caret.Place())}; };
    on.caret.Select(on.At(2), on.At(6));
    on.caret.Go(on.rows, Move::PreviousChar, false);
    EXPECT_EQ(selection(), std::pair(std::size_t{2}, std::size_t{2}));
    on.caret.Select(on.At(6), on.At(2));
    on.caret.Go(on.rows, Move::NextChar, false);
    EXPECT_EQ(selection(), std::pair(std::size_t{6}, std::size_t{6}));
    on.caret.Select(on.At(2), on.At(6));
    on.caret.Go(on.rows, Move::NextChar, true);
    EXPECT_EQ(selection(), std::pair(std::size_t{2}, std::size_t{7}));
    // Shift+Down from there aims at the caret's column and keeps it.
    on.caret.Go(on.rows, Move::NextRow, true);
    on.caret.Go(on.rows, Move::NextRow, true);
    EXPECT_EQ(selection(), std::pair(std::size_t{2}, std::size_t{21}));
    // Selecting down from the last row goes on to the text's end, and up from the first to its start.
    on.caret.Go(on.rows, Move::NextRow, true);
    EXPECT_EQ(selection(), std::pair(std::size_t{2}, std::size_t{24}));
    on.caret.Select(on.At(6), on.At(2));
    on.caret.Go(on.rows, Move::PreviousRow, true);
    EXPECT_EQ(selection(), std::pair(std::size_t{6}, std::size_t{0}));
}

// A double click selects the word under it, a triple click the line with its line break.
TEST(CaretTest, ClicksSelectTheWordOrTheLine)
{
    CaretOnRows on("alpha beta\r\ngamma");
    const auto selected = [&] { return std::pair{on.Offset(on.caret.SelectionStart()), on.Offset(on.caret.SelectionEnd())}; };
    on.caret.SelectWordAt(on.rows, on.At(7), on.At(7));
    EXPECT_EQ(selected(), std::pair(std::size_t{6}, std::size_t{10}));
    // On the right half of the space before a word, as in Qt's own text controls: that word.
    on.caret.SelectWordAt(on.rows, on.At(6), on.At(5));
    EXPECT_EQ(selected(), std::pair(std::size_t{6}, std::size_t{10}));
    on.caret.SelectLineAt(on.rows, on.At(7));
    EXPECT_EQ(selected(), std::pair(std::size_t{0}, std::size_t{11}));
    // The last line has no break to take.
    on.caret.SelectLineAt(on.rows, on.At(13));
    EXPECT_EQ(selected(), std::pair(std::size_t{11}, std::size_t{16}));
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
