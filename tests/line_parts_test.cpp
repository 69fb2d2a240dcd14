#include "support/shown_text.h"
#include "editor/line_parts.h"
#include "editor/store/replace_all.h"
#include "editor/store/text_search.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <random>

namespace {

// Where the parts of the text's lines start, in units of the text as shown; every piece of a
// part tells the part's first piece as its start.
std::vector<std::size_t> PartStarts(const TextStore& store)
{
    std::vector<std::size_t> starts;
    std::size_t offset = 0;
    for (std::size_t first = 0; first < store.PieceCount();) {
        starts.push_back(offset);
        const std::size_t end = PartEnd(store, first);
        EXPECT_GT(end, first);
        for (std::size_t piece = first; piece < end; ++piece) {
            EXPECT_EQ(PartStart(store, piece), first) << "piece " << piece;
            offset += store.ShownLength(store.Piece(piece));
        }
        first = end;
    }
    return starts;
}

// One line of words of Latin letters, kana and kanji, some parted by spaces, as Shift_JIS bytes.
std::string WordsLine(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string line;
    while (line.size() < size) {
        const unsigned letters = 1 + random() % 9;
        const unsigned kind = random() % 3;
        for (unsigned i = 0; i < letters; ++i) {
            if (kind == 0) {
                line += static_cast<char>('a' + random() % 26);
            } else if (kind == 1) {  // hiragana
                line += '\x82';
                line += static_cast<char>(0x9F + random() % 83);
            } else {  // kanji of level 1
                line += static_cast<char>(0x89 + random() % 15);
                line += static_cast<char>(0x40 + random() % 63);
            }
        }
        if (random() % 2 == 0) line += ' ';
    }
    return line;
}

TEST(LineParts, LinesOfAtMost64KiBAreWholeAndLongerOnesInPartsOfAtMost30Pieces)
{
    TextStore store;
    store.Reset(std::string(64 * 1024, 'x') + "\r\n" + std::string(64 * 1024 + 1, 'x') + "\r\n" + WordsLine(200'000, 1));
    const std::vector<std::size_t> starts = PartStarts(store);
    ASSERT_GT(starts.size(), 2u);
    EXPECT_EQ(starts[1] - starts[0], 64u * 1024 + 1);  // the first line whole, with its line break
    std::size_t first = 0;
    for (std::size_t piece = 64; piece < store.PieceCount(); piece = PartEnd(store, piece)) {
        EXPECT_LE(PartEnd(store, piece) - piece, 30u) << "part at piece " << piece;
        first = piece;
    }
    EXPECT_GT(first, 64u);
}

// Replacing every match cuts the pieces that hold one, far shorter than a kilobyte: a line is
// still laid out whole up to 64 KiB of text, however many pieces hold it.
TEST(LineParts, LinesAreWholeBy64KiBOfTextNotByPieces)
{
    const std::string line = WordsLine(60'000, 14);
    TextStore store;
    store.Reset(line + "\r\n" + line + line);
    const std::size_t piecesBefore = store.PieceCount();
    const auto matches = TextSearch(store, u"e", true).All([](std::size_t, std::size_t) { return true; });
    ASSERT_TRUE(matches);
    store.SwapPieceRuns(ReplacementOf(store, *matches, u"E").swaps);
    ASSERT_GT(store.PieceCount(), 4 * piecesBefore);
    const std::vector<std::size_t> starts = PartStarts(store);
    ASSERT_GT(starts.size(), 2u);
    const std::size_t firstLine = ShownText(store).find(u'\n') + 1;
    EXPECT_EQ(starts[1], firstLine);  // the first line whole, with its line break
    EXPECT_LT(starts[2] - starts[1], firstLine);  // the second one, twice as long, in parts

    // A line is as long as it would be written: an edited piece of Japanese text counts two
    // bytes a character, as its bytes did, so an edit that keeps the length keeps the line whole.
    std::string kana;
    for (int i = 0; i < 32 * 1024; ++i) kana += "\x82\xa0";
    store.Reset(std::string(kana));
    const auto parts = [&] { return PartStarts(store).size(); };
    ASSERT_EQ(parts(), 1u);
    store.Replace({10, 0}, {10, 1}, u"\u3044");
    ASSERT_TRUE(store.Piece(10).IsEdited());
    EXPECT_EQ(parts(), 1u);
    store.Replace({10, 0}, {10, 0}, u"x");
    EXPECT_GT(parts(), 1u);
}

TEST(LineParts, CutsNeverPartACharacterNorAWordNextToASpace)
{
    // Latin words parted by spaces, then Japanese words, with an odd byte first so that pieces
    // end where a character would be parted but for the cutter.
    std::string latin;
    std::mt19937 random(932);
    while (latin.size() < 100'000) {
        for (unsigned letters = 1 + random() % 9; letters > 0; --letters) latin += static_cast<char>('a' + random() % 26);
        latin += ' ';
    }
    TextStore store;
    store.Reset(latin + "\r\n" + "x" + WordsLine(100'000, 2));
    const QString shown = QString::fromStdU16String(ShownText(store));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    const std::vector<std::size_t> starts = PartStarts(store);
    for (const std::size_t start : starts) {
        characters.setPosition(static_cast<qsizetype>(start));
        EXPECT_TRUE(characters.isAtBoundary()) << "cut at " << start;
        if (start > 0 && start < latin.size())
            EXPECT_TRUE(shown[start - 1] == u' ' || shown[start] == u' ') << "cut at " << start << " in a Latin word";
    }
    EXPECT_GT(starts.size(), 20u);

    // Edited text: a surrogate pair is never parted, though pieces are cut every 1 KiB units.
    std::u16string pairs;
    while (pairs.size() < 100'000) pairs += random() % 8 == 0 ? u" " : u"\U0002000B";
    store.Replace({0, 0}, {store.PieceCount() - 1, store.UnitLength(store.PieceCount() - 1)}, pairs);
    for (const std::size_t start : PartStarts(store))
        if (start > 0) EXPECT_FALSE(QChar::isHighSurrogate(pairs[start - 1])) << "cut at " << start;
}

// An edit moves only the cuts of the part it is made in: every cut before it stays, and every
// cut after it moves by the units the edit adds, however many pieces it adds.
TEST(LineParts, AnEditMovesNoCutOutsideItsPart)
{
    struct Case {
        const char* name;
        std::size_t removed;
        std::u16string added;
    };
    const Case cases[] = {
        {"typing a few letters", 0, u"abc"},
        {"pasting more than a piece", 0, std::u16string(1500, u'y') + u" " + std::u16string(700, u'\u3042')},
        {"deleting a few characters", 5, u""},
        {"typing a space", 0, u" "},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 3; seed < 13; ++seed) {
            TextStore store;
            store.Reset(WordsLine(300'000, seed));
            const std::vector<std::size_t> before = PartStarts(store);
            // A part of at least three pieces, past the line's middle.
            std::size_t part = before.size() / 2;
            while (part + 1 < before.size() && before[part + 1] - before[part] < 3 * 1024) ++part;
            ASSERT_LT(part + 1, before.size()) << c.name;
            const std::size_t from = (before[part] + before[part + 1]) / 2;
            store.Replace(store.PlaceOfOffset(from), store.PlaceOfOffset(from + c.removed), c.added);
            const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(c.added.size()) - static_cast<std::ptrdiff_t>(c.removed);

            std::vector<std::size_t> expected;
            for (const std::size_t start : before)
                if (start <= before[part] || start >= before[part + 1])
                    expected.push_back(
                        start <= before[part] ? start : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + shift));
            std::vector<std::size_t> kept;
            for (const std::size_t start : PartStarts(store))
                if (start <= before[part] || static_cast<std::ptrdiff_t>(start) >= static_cast<std::ptrdiff_t>(before[part + 1]) + shift)
                    kept.push_back(start);
            EXPECT_EQ(kept, expected) << c.name << ", seed " << seed;
        }
    }
}

}  // namespace
