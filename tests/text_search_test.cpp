/*
 * Checks searching and replacing in a `TextStore` against Qt's `indexOf` and `replace` run over
 * the same text as shown. The two sides meet in offsets: the store's matches are places in pieces,
 * which `Offsets` turns into UTF-16 units of the shown text, and `OracleStarts` gives Qt's starts
 * in the same units. The shown text and the offsets describe the store at one moment, so they are
 * taken again after each change. Replacing is also undone by swapping the old pieces back, and the
 * bytes are then compared with those read. The random tests use fixed seeds, so a failure can be
 * run again.
 */
#include "support/shown_text.h"
#include "cp932/cp932_codec.h"
#include "cp932/lead_bytes.h"
#include "editor/store/replace_all.h"
#include "editor/store/text_search.h"

#include <QChar>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

using namespace std::string_literals;

// True where a cut at `at` would fall between the two halves of a surrogate pair. In "x😀", three
// units long, that is so at 2 but not at 1; the start and the end of the text part nothing.
bool PartsPair(const std::u16string& text, std::size_t at)
{
    return at > 0 && at < text.size() && text[at - 1] >= 0xD800 && text[at - 1] < 0xDC00 && text[at] >= 0xDC00 && text[at] < 0xE000;
}

// Every match of the plain way, by Qt's own search over the text as shown: offsets of starts,
// each at or after the end of the one before where `apart`.
std::vector<std::size_t> OracleStarts(const std::u16string& text, const std::u16string& find, bool caseSensitive, bool apart)
{
    const QString shown = QString::fromStdU16String(text);
    const QString pattern = QString::fromStdU16String(find);
    std::vector<std::size_t> starts;
    // Steps on by one unit, not by the length found, so that a candidate turned down below does
    // not hide one that overlaps it. For "aa" in "aaaa" Qt gives 0, 1 and 2, of which 0 and 2 stay
    // when `apart` is set.
    for (qsizetype at = shown.indexOf(pattern, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive); at >= 0;
         at = shown.indexOf(pattern, at + 1, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)) {
        const auto start = static_cast<std::size_t>(at);
        // Qt compares single units and would find half of a pair, such as a lone 0xDE00 inside 😀.
        // A match must neither start nor end within a character.
        if (PartsPair(text, start) || PartsPair(text, start + find.size())) continue;
        // Measured from the last start that was kept, not from the last candidate, so a dropped
        // overlap does not push out the match after it.
        if (apart && !starts.empty() && start < starts.back() + find.size()) continue;
        starts.push_back(start);
    }
    return starts;
}

// Offsets of places, from each piece's offset worked out once.
struct Offsets {
    std::vector<std::size_t> pieceStarts;
    explicit Offsets(const TextStore& store)
    {
        std::size_t offset = 0;
        for (std::size_t i = 0; i < store.PieceCount(); ++i) {
            pieceStarts.push_back(offset);
            // A line break counts as one unit, since it shows as a single `\n` though it was read
            // as two bytes. A piece of 2 units that ends its line puts the next piece's start 3
            // further on.
            offset += store.Units(i).size() + (store.Piece(i).EndsLine() ? 1 : 0);
        }
    }
    std::size_t operator()(TextPlace place) const { return pieceStarts[place.piece] + place.unit; }
};

// Works on matches already found, so a test can check the very list it then hands to
// `ReplacementOf`.
std::vector<std::size_t> StartsOf(const TextStore& store, const std::vector<TextMatch>& matches)
{
    const Offsets offsetOf(store);
    std::vector<std::size_t> starts;
    for (const TextMatch& match : matches) starts.push_back(offsetOf(match.from));
    return starts;
}

// With this callback a search is not asked to stop, so a missing result from `All` is a failure
// and not a search broken off.
const TextSearch::KeepGoing Always = [](std::size_t, std::size_t) { return true; };

std::vector<std::size_t> SearchedStarts(const TextStore& store, const std::u16string& find, bool caseSensitive, const Offsets& offsetOf)
{
    const auto matches = TextSearch(store, find, caseSensitive).All(Always);
    EXPECT_TRUE(matches);
    std::vector<std::size_t> starts;
    for (const TextMatch& match : *matches) {
        starts.push_back(offsetOf(match.from));
        // The end is checked here because the comparison with Qt sees only starts. Ignoring case
        // must not change the length either: a match spans as many units as the text looked for.
        EXPECT_EQ(offsetOf(match.to), starts.back() + find.size());
    }
    return starts;
}

TEST(TextSearch, NamedCases)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string find;
        bool caseSensitive;
        std::vector<std::size_t> starts;
    };
    // Starts count units of the text as shown: "ab\r\nxab\r\nab" shows with one unit for each
    // break, which puts its matches at 0, 4 and 7. A literal such as "\x83\x41" "A" is written in
    // two parts because a hex escape takes in every hex digit that follows, and would swallow the
    // A.
    const std::vector<Case> cases = {
        {"at the start and end of lines", "ab\r\nxab\r\nab", u"ab", true, {0, 4, 7}},
        {"not across a line break", "ab\r\ncd", u"bc", true, {}},
        {"the second byte of a lead pair that looks like ASCII does not match",
            "\x83\x41"
            "A",
            u"A", true, {1}},
        {"a lead byte pair's second byte is no start, whatever it is", "\x82\xa0\x82\xa0", u"\uF7A0", true, {}},
        {"NEC and IBM codes of one character both match", "\x87\x9a\xfa\x5b\x81\xe6", u"∵", true, {0, 1, 2}},
        {"NEC-selected IBM and IBM codes both match", "x\xee\xef\xfa\x40", u"ⅰ", true, {1, 2}},
        {"ASCII case folds", "aBc ABC abc", u"abc", false, {0, 4, 8}},
        {"ASCII case kept", "aBc ABC abc", u"abc", true, {8}},
        {"full-width Latin case folds", "\x82\x60\x82\x81", u"ａ", false, {0, 1}},
        {"Greek case folds", "\x83\x9f\x83\xbf", u"α", false, {0, 1}},
        {"a byte mark matches only its byte",
            "\x80"
            "a\xfd",
            u"\uF780", true, {0}},
        {"a lone lead byte at the end is a mark", "a\x82", u"a\uF782", true, {0}},
        {"a pair that makes no character shows two marks, each a start",
            "\x85\x40"
            "@",
            u"\uF740", true, {1}},
        {"an ASCII byte after a pair that makes no character is its own mark", "\x85\x40", u"@", true, {}},
        {"a CR after a lead byte is its mark, not a line break", "\x81\r\nb", u"\uF70D\uF70A", true, {1}},
        {"the LF of a line break is no byte mark", "a\r\nb", u"\uF70A", true, {}},
        {"text the code page cannot hold is not in lines as read", "abc", u"😀", true, {}},
        {"halfwidth katakana", "\xb1\xb2\xb1", u"ｱ", true, {0, 2}},
        {"overlapping matches, each after the one before", "aaaa", u"aa", true, {0, 2}},
    };
    for (const Case& c : cases) {
        TextStore store;
        store.Reset(std::string(c.bytes));
        EXPECT_EQ(SearchedStarts(store, c.find, c.caseSensitive, Offsets(store)), c.starts) << c.name;
        // Qt is held to the same list, so a wrong expectation in the table shows up apart from a
        // fault in the search.
        EXPECT_EQ(OracleStarts(ShownText(store), c.find, c.caseSensitive, true), c.starts) << c.name;
    }
}

// Random lines of characters with several codes, letters of both cases, byte marks and long
// lines in several blocks of pieces; random edits; every search against Qt's over the text shown.
TEST(TextSearch, FindsWhatQtFindsInTheTextAsShownThroughEdits)
{
    // The pairs ee ef and fa 40 both show as ⅰ, so one text to find has to match different bytes.
    // The pair 85 40 makes no character and shows as two byte marks.
    const std::vector<std::string> alphabet
        = {"a", "A", "b", "\x83\x41", "\x82\xa0", "\xee\xef", "\xfa\x40", "\x82\x60", "\x82\x81", "\x80", "\r", "\x85\x40", "@", "\xb1"};
    // Neither x nor 😀 is in the alphabet, so texts with them can be found only once an insert has
    // brought them in. The lone 0xDE00 is the second half of 😀 and must not match inside the whole
    // pair.
    const std::vector<std::u16string> finds = {u"a", u"ab", u"Aa", u"ⅰa", u"あ", u"ア", u"@", u"\uF740", u"ａ", u"aⅰｱ", u"😀",
        std::u16string(1, char16_t{0xDE00}), u"x😀", u"ba\uF780", u"\uF70D"};
    const std::vector<std::u16string> inserts = {u"a", u"ⅰ", u"😀", u"ab", u"xA", u"\uF780", u"a\nb", u""};
    std::mt19937 random(24);
    for (int round = 0; round < 6; ++round) {
        std::string bytes;
        // The first two rounds have lines enough for many pieces; the others are small, so that
        // edits of up to 2999 units change much of the text.
        const int lines = round < 2 ? 2500 : 40;
        for (int line = 0; line < lines; ++line) {
            // About one line in 60 gets 1000 to 3499 characters, the rest 0 to 11, so empty lines
            // occur too.
            const std::size_t length = random() % 60 == 0 ? 1000 + random() % 2500 : random() % 12;
            for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
            if (line + 1 < lines) bytes += "\r\n";
        }
        TextStore store;
        store.Reset(std::string(bytes));
        for (int step = 0; step < 8; ++step) {
            // Taken anew at each step, because the edit that ends a step moves pieces and offsets.
            // Step 0 thus searches the text just as read, and later steps search it after one more
            // edit each.
            const std::u16string shown = ShownText(store);
            const Offsets offsets(store);
            for (const std::u16string& find : finds) {
                for (const bool caseSensitive : {true, false}) {
                    ASSERT_EQ(SearchedStarts(store, find, caseSensitive, offsets), OracleStarts(shown, find, caseSensitive, true))
                        << round << " " << step << " " << QString::fromStdU16String(find).toStdString() << caseSensitive;
                }
            }
            // The `+ 1` lets an edit start at the very end of the text, where it can only insert.
            // The end is held to the text's length, and a long removal may take in many lines.
            const std::size_t from = random() % (shown.size() + 1);
            const std::size_t to = std::min(shown.size(), from + random() % 3000);
            store.Replace(store.PlaceOfOffset(from), store.PlaceOfOffset(to), inserts[random() % inserts.size()]);
        }
    }
}

// A long line with a few edits: its long stretches as read are searched in their bytes and in
// units where they meet the edited pieces.
TEST(TextSearch, LongLinesWithEditsAsQtFindsThem)
{
    const std::vector<std::string> alphabet = {"a", "b", "x", "\x82\xa0", "A"};
    // No y is in the alphabet, so "yab" can match only at an edit, often running from the inserted
    // piece into text as read. "aaaa" brings overlapping candidates, where the choice of one start
    // decides the next.
    const std::vector<std::u16string> finds = {u"ab", u"ba", u"abx", u"xあa", u"a", u"aaaa", u"yab"};
    std::mt19937 random(5);
    for (int round = 0; round < 30; ++round) {
        std::string bytes;
        for (int line = 0; line < 3; ++line) {
            for (int i = 0; i < 6000; ++i) bytes += alphabet[random() % alphabet.size()];
            bytes += "\r\n";
        }
        TextStore store;
        store.Reset(std::string(bytes));
        for (int edit = 0; edit < 3; ++edit) {
            const std::size_t from = random() % ShownText(store).size();
            store.Replace(store.PlaceOfOffset(from), store.PlaceOfOffset(from + random() % 3), random() % 2 ? u"y" : u"ab");
        }
        const std::u16string shown = ShownText(store);
        const Offsets offsets(store);
        for (const std::u16string& find : finds)
            for (const bool caseSensitive : {true, false})
                ASSERT_EQ(SearchedStarts(store, find, caseSensitive, offsets), OracleStarts(shown, find, caseSensitive, true)) << round;
    }
}

TEST(TextSearch, NextAndPreviousWrapAround)
{
    // Matches at 0, 6 (over two lines as read) and 12, the middle one in an edited line.
    TextStore store;
    store.Reset("ab cd\r\nxab\r\nab"s);
    // Piece 1 is the second line; its x becomes y. That gives the line an edited piece while the
    // lines around it stay as read, so the searches below have to pass between the two kinds.
    store.Replace({1, 0}, {1, 1}, u"y");
    ASSERT_EQ(ShownText(store), u"ab cd\nyab\nab");
    struct Case {
        std::size_t from;
        bool down;
        std::size_t found;
    };
    // In the text as shown the matches start at 0, 7 and 10, and the text ends at 12. Going down,
    // a match that starts right at the place counts: 7 finds 7, while 8 finds 10 and 11 wraps to
    // 0. Going up, the start must lie before the place: 7 finds 0, 8 finds 7 although that match
    // ends at 9, and 0 wraps to 10.
    const std::vector<Case> cases = {
        {0, true, 0},
        {1, true, 7},
        {7, true, 7},
        {8, true, 10},
        {11, true, 0},
        {12, true, 0},
        {0, false, 10},
        {1, false, 0},
        {7, false, 0},
        {8, false, 7},
        {12, false, 10},
    };
    const TextSearch search(store, u"AB", false);
    for (const Case& c : cases) {
        const TextPlace place = store.PlaceOfOffset(c.from);
        const TextSearch::Outcome outcome = c.down ? search.Next(place, Always) : search.Previous(place, Always);
        ASSERT_TRUE(outcome.match) << c.from << c.down;
        EXPECT_EQ(store.OffsetOf(outcome.match->from), c.found) << c.from << c.down;
        EXPECT_FALSE(outcome.stopped);
    }
    // With case kept nothing matches, so the search must end after going round the text instead of
    // wrapping for ever.
    EXPECT_FALSE(TextSearch(store, u"AB", true).Next({}, Always).match);
}

TEST(TextSearch, PreviousFindsAMatchManyLinesBack)
{
    std::string bytes = "target\r\n";
    for (int line = 0; line < 5000; ++line) bytes += "line\r\n";
    TextStore store;
    store.Reset(std::string(bytes));
    // Starts at the last piece, with 5000 lines between it and the only match, so the way back has
    // to carry on through all of them.
    const auto outcome = TextSearch(store, u"target", true).Previous({store.PieceCount() - 1, 0}, Always);
    ASSERT_TRUE(outcome.match);
    EXPECT_EQ(outcome.match->from, (TextPlace{0, 0}));
}

TEST(TextSearch, StopsWhenAskedTo)
{
    TextStore store;
    // The only match lies behind 20 MiB of other text, so the search has to ask its callback
    // before it gets there. The first answer is no, and the outcome must tell being stopped from
    // finding nothing.
    store.Reset(std::string(20 << 20, 'a') + "b");
    const auto outcome = TextSearch(store, u"b", true).Next({}, [](std::size_t, std::size_t) { return false; });
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.match);
}

// Replacing all: only lines that hold a match change, written as the replaced text encodes; the
// others keep their bytes, duplicate codes and all; the swaps back give the bytes as read.
TEST(ReplaceAll, TouchesOnlyLinesWithAMatchAndUndoesToTheBytesAsRead)
{
    std::mt19937 random(932);
    std::string bytes;
    std::vector<std::string> lines;
    for (int line = 0; line < 3000; ++line) {
        // Both codes show as the same character, so the shown text cannot tell whether a line was
        // encoded anew; only its bytes and its pieces' edited state can.
        std::string text = random() % 4 == 0 ? "\xfa\x40x" : "\xee\xefy";  // ⅰ in its IBM or NEC-selected code
        // Two matches in one line, in different cases. With 1500 letters between them they lie
        // more than a kilobyte apart; the k's before "kEY" are near misses that must not shift its
        // start.
        if (random() % 5 == 0) text += "Key" + std::string(random() % 3 == 0 ? 1500 : 5, 'k') + "kEY";
        if (random() % 50 == 0) text += std::string(3000, 'q') + "KEY";
        lines.push_back(text);
        bytes += text + (line + 1 < 3000 ? "\r\n" : "");
    }
    TextStore store;
    store.Reset(std::string(bytes));
    const std::u16string before = ShownText(store);
    const auto matches = TextSearch(store, u"key", false).All(Always);
    ASSERT_TRUE(matches);
    ASSERT_EQ(StartsOf(store, *matches), OracleStarts(before, u"key", false, true));

    // The matches are places in the store as it was searched, so the replacement is worked out
    // before anything changes. The swaps put it in, and `SwapPieceRuns` hands back the swaps that
    // take it out again.
    Replacement replacement = ReplacementOf(store, *matches, u"鍵😀");
    TextStore::PieceSwaps undo = store.SwapPieceRuns(std::move(replacement.swaps));

    // The text as Qt replaces it, and each line's bytes.
    const std::u16string expected
        = QString::fromStdU16String(before).replace(QStringLiteral("key"), QStringLiteral("鍵😀"), Qt::CaseInsensitive).toStdU16String();
    ASSERT_EQ(ShownText(store), expected);
    // The replacement is 3 units long, one for 鍵 and two for 😀, so the last one ends 3 after its
    // start. `lastEnd` is a place in the text after the swap, and only the swaps were moved out of
    // `replacement`.
    EXPECT_EQ(store.OffsetOf(replacement.lastEnd), expected.rfind(u"鍵😀") + 3);
    std::size_t line = 0;
    for (std::size_t i = 0; i < store.PieceCount(); ++i) {
        const TextPiece& piece = store.Piece(i);
        // In these lines "ey" and "EY" occur only inside a match, so they serve as its sign in the
        // raw bytes.
        const bool held = lines[line].find("ey") != std::string::npos || lines[line].find("EY") != std::string::npos;
        // Checked one way only: a line with a match may still hold pieces as read, but a line
        // without one must have no edited piece.
        EXPECT_TRUE(held || !piece.IsEdited()) << line;
        if (piece.EndsLine()) ++line;
    }

    store.SwapPieceRuns(std::move(undo));
    // The bytes are compared as well as the shown text, since a wrong code for ⅰ would look the
    // same on screen.
    EXPECT_TRUE(store.Holds(bytes));
    EXPECT_EQ(ShownText(store), before);
    for (std::size_t i = 0; i < store.PieceCount(); ++i) EXPECT_FALSE(store.Piece(i).IsEdited());
}

TEST(ReplaceAll, EmptyReplacementAndWholePieces)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string find;
        std::u16string expected;
    };
    // Removing all of a line's text must not remove the line: "ab", "x", "ab" without its "ab" is
    // still three lines, the outer two empty. In the long lines the matches touch, each starting
    // where the one before ends, and together they use up whole pieces.
    const std::vector<Case> cases = {
        {"a whole line goes, its line break stays", "ab\r\nx\r\nab", u"ab", u"\nx\n"},
        {"a whole kilobyte piece of a long line goes", std::string(1024, 'k') + std::string(1024, 'm') + "z", u"m",
            u"" + std::u16string(1024, u'k') + u"z"},
        {"every piece of a long line goes", std::string(3000, 'k') + "\r\nz", u"k", u"\nz"},
        {"the only text goes", "k", u"k", u""},
    };
    for (const Case& c : cases) {
        TextStore store;
        store.Reset(std::string(c.bytes));
        const auto matches = TextSearch(store, c.find, true).All(Always);
        ASSERT_TRUE(matches) << c.name;
        // The swaps back must bring in pieces again where the replacement may have left no text at
        // all.
        auto undo = store.SwapPieceRuns(ReplacementOf(store, *matches, u"").swaps);
        EXPECT_EQ(ShownText(store), c.expected) << c.name;
        store.SwapPieceRuns(std::move(undo));
        EXPECT_TRUE(store.Holds(c.bytes)) << c.name;
    }
}

// Replacing cuts a piece as read where a match starts and ends: what is left of it may be far
// shorter than a kilobyte, at the start or the end of a stretch searched in its bytes.
TEST(ReplaceAll, SearchesFindTextAcrossTheCutPieces)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string find;
        std::u16string replacement;
    };
    // Byte counts place the cuts. In the first case the k is at 1021, so "ey" is what remains of
    // the first 1024 bytes. In the second "ye" stands at 2048, ahead of the k at 2050. In the
    // third a single e at 1022 is left between two replaced letters.
    const std::vector<Case> cases = {
        {"the short rest of a piece, then whole pieces", std::string(1021, 'q') + "key" + std::string(2500, 'c') + "\r\nz", u"k", u"K"},
        {"whole pieces, then the short start of one", std::string(2048, 'c') + "yek" + std::string(1000, 'q'), u"k", u"K"},
        {"a short rest between two replacements", std::string(1021, 'q') + "kek" + std::string(1500, 'c') + "k", u"k", u"\uFF2B"},
    };
    for (const Case& c : cases) {
        TextStore store;
        store.Reset(std::string(c.bytes));
        const auto matches = TextSearch(store, c.find, true).All(Always);
        ASSERT_TRUE(matches) << c.name;
        store.SwapPieceRuns(ReplacementOf(store, *matches, c.replacement).swaps);
        const std::u16string shown = ShownText(store);
        const Offsets offsets(store);
        // Two of these six texts occur in each case above, and each of them crosses a cut: "eyc"
        // runs from the short rest into the next piece. In the other cases both searches must find
        // none.
        for (const std::u16string& find : {u"Keyc"s, u"eyc"s, u"ccyeK"s, u"cyeKq"s, u"qＫeＫc"s, u"eＫc"s})
            for (const bool caseSensitive : {true, false})
                EXPECT_EQ(SearchedStarts(store, find, caseSensitive, offsets), OracleStarts(shown, find, caseSensitive, true))
                    << c.name << " " << QString::fromStdU16String(find).toStdString();
    }
}

// Round after round of replacing every match over edits, each cutting pieces where its matches
// start and end: the text is what Qt's replace gives, what later searches find is what Qt
// finds, the bytes written are the text encoded (no character here has two codes), and undoing
// every round in turn gives the bytes as read.
TEST(ReplaceAll, RoundsOverEditsAsQtReplacesAndFinds)
{
    // The codes of ⅰ are left out here. It comes in only through edits and replacements, which
    // have no bytes as read, so the bytes written can be compared with a fresh encoding of the
    // whole text.
    const std::vector<std::string> alphabet = {"a", "A", "b", "\x83\x41", "\x82\xa0", "\x82\x81", "\x80", "\r", "\x85\x40", "@", "\xb1"};
    const std::vector<std::u16string> finds = {u"a", u"ab", u"ⅰa", u"ア", u"\uF740", u"\uF70Db", u"ｂa", u"zz", u"aaa"};
    // The 1500 z's make an inserted text longer than a kilobyte, in which a later "zz" matches
    // over and over. "あa" holds an a itself, so replacing a with it shows that text just put in is
    // not searched again in the same round.
    const std::vector<std::u16string> replacements = {u"", u"X", u"ｱ", u"ⅰⅰⅰ", std::u16string(1500, u'z'), u"あa"};
    std::mt19937 random(2402);
    for (int text = 0; text < 4; ++text) {
        std::string bytes;
        for (int line = 0; line < 300; ++line) {
            const std::size_t length = random() % 25 == 0 ? 1000 + random() % 3000 : random() % 14;
            for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
            if (line + 1 < 300) bytes += "\r\n";
        }
        TextStore store;
        store.Reset(std::string(bytes));
        std::vector<TextStore::PieceSwaps> undo;
        for (int round = 0; round < 6; ++round) {
            for (int edit = 0; edit < 3; ++edit) {
                const std::size_t from = random() % (ShownText(store).size() + 1);
                const TextPlace to = store.PlaceOfOffset(std::min(ShownText(store).size(), from + random() % 40));
                auto change = store.Replace(store.PlaceOfOffset(from), to, random() % 2 ? u"ab" : u"ⅰ");
                // Builds by hand the swap that undoes a single edit: from piece `first` on, the
                // pieces inserted give way to those removed. The count of removed pieces is read
                // before they are moved out, which holds because a braced list is evaluated from
                // left to right.
                undo.push_back(
                    {{{change.first, static_cast<std::uint32_t>(change.inserted), static_cast<std::uint32_t>(change.removed.size())}},
                        std::move(change.removed)});
            }
            const std::u16string find = finds[random() % finds.size()];
            const std::u16string by = replacements[random() % replacements.size()];
            const bool caseSensitive = random() % 2 == 0;
            const std::u16string before = ShownText(store);
            const auto matches = TextSearch(store, find, caseSensitive).All(Always);
            ASSERT_TRUE(matches);
            // Goes on the same list as the edits, so the list keeps the order in which the changes
            // were made.
            undo.push_back(store.SwapPieceRuns(ReplacementOf(store, *matches, by).swaps));

            const std::u16string shown = ShownText(store);
            const QString expected = QString::fromStdU16String(before).replace(
                QString::fromStdU16String(find), QString::fromStdU16String(by), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
            ASSERT_EQ(QString::fromStdU16String(shown), expected) << text << " " << round;
            const Offsets offsets(store);
            for (const std::u16string& again : finds)
                for (const bool sensitive : {true, false})
                    ASSERT_EQ(SearchedStarts(store, again, sensitive, offsets), OracleStarts(shown, again, sensitive, true))
                        << text << " " << round;
            EditorText written;
            std::string expectedBytes;
            // Both calls give back something true when text cannot be encoded. No edit or
            // replacement here brings in such a character, so each must succeed before the bytes
            // are compared.
            ASSERT_FALSE(store.AppendBytes(written));
            ASSERT_FALSE(EncodeCp932(shown, expectedBytes));
            ASSERT_EQ(written, expectedBytes) << text << " " << round;
        }
        // Last change first: each swap names pieces by their numbers right after its own change,
        // and these are right again only once all later changes are undone.
        for (auto swaps = undo.rbegin(); swaps != undo.rend(); ++swaps) store.SwapPieceRuns(std::move(*swaps));
        EXPECT_TRUE(store.Holds(bytes)) << text;
    }
}

// No character shows from codes of two lengths, nor do characters that fold alike, so every form
// of a text to find has one length.
TEST(BytePattern, EveryCharacterAndItsCaseVariantsHaveCodesOfOneLength)
{
    std::map<char32_t, std::set<std::size_t>> lengths;
    for (unsigned first = 1; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            // A `second` of 0 stands for a code of one byte. A lead byte is skipped without a
            // second byte, and any other byte is skipped with one: 0x41 is tried alone, 0x82 only
            // in pairs.
            if ((second == 0) == DatLeadBytes().Contains(static_cast<unsigned char>(first))) continue;
            std::string code(1, static_cast<char>(first));
            if (second != 0) code += static_cast<char>(second);
            const std::u16string units = DecodeCp932(code);
            // Codes that make no character show as byte marks, such as the two for 85 40, and say
            // nothing of a character's length.
            if (units.size() != 1 || IsByteMark(units[0])) continue;
            // Filed under the folded character, so A and a share one entry with length 1, and
            // full-width Ａ and ａ share another with length 2. An entry with two lengths would mean
            // that a text to find has forms of different sizes.
            lengths[QChar::toCaseFolded(char32_t{units[0]})].insert(code.size());
        }
    }
    for (const auto& [character, sizes] : lengths) EXPECT_EQ(sizes.size(), 1u) << std::hex << static_cast<unsigned>(character);
}

}  // namespace
