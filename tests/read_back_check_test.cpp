#include "support/shown_text.h"
#include "document/normalize_line_breaks.h"
#include "editor/store/read_back_check.h"
#include "editor/store/text_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace {

using namespace std::string_literals;

struct Where {
    std::size_t line;
    std::size_t column;
    unsigned byte;
    friend bool operator==(const Where&, const Where&) = default;
};

void PrintTo(const Where& where, std::ostream* out)
{
    *out << "line " << where.line << " column " << where.column << " byte " << std::hex << where.byte;
}

std::optional<Where> Found(const TextStore& store)
{
    const auto misread = FindMisreadByteMark(store);
    if (!misread) return std::nullopt;
    return Where{misread->line, misread->column, misread->byte};
}

std::string Written(const TextStore& store)
{
    std::string bytes;
    EXPECT_FALSE(store.AppendBytes(bytes));
    return bytes;
}

// The plain way: the whole text written, then read back as a read of the file reads it, against
// what it is to read back as; the first unit that differs, or where that is no mark (the byte of
// the mark before it took the unit's first byte into a pair of marks), that mark.
std::optional<Where> ReadBackOtherwise(const TextStore& store)
{
    const std::u16string shown = ShownText(store);
    const std::u16string meant = ReadBackCp932(shown);
    const std::u16string read = DecodeCp932(TakeNormalized(Written(store)));
    if (read == meant) return std::nullopt;
    auto at = std::min<std::size_t>(
        std::mismatch(meant.begin(), meant.end(), read.begin(), read.end()).first - meant.begin(), meant.size() - 1);
    if (!IsByteMark(meant[at])) --at;
    const std::size_t lineStart = meant.rfind(u'\n', at == 0 ? 0 : at - 1);
    const auto line = static_cast<std::size_t>(std::count(meant.begin(), meant.begin() + static_cast<std::ptrdiff_t>(at), u'\n'));
    const std::size_t column = lineStart == std::u16string::npos || at == 0 ? at : at - lineStart - 1;
    return Where{line + 1, column + 1, static_cast<unsigned>(shown[at] - FirstByteMark)};
}

struct Edit {
    TextPlace from;
    TextPlace to;
    std::u16string units;
};

struct Case {
    const char* name;
    std::string bytes;
    std::vector<Edit> edits;
    std::optional<Where> misread;
};

const std::string Line1027 = std::string(1024, 'a') + "bcd";  // a piece of 1024 bytes and one of three

// Each case is judged by the plain way too, and where the text reads back as shown, the bytes
// that read back so are those written.
TEST(FindMisreadByteMark, NamedCases)
{
    const std::vector<Case> cases = {
        {"a letter typed after a lone lead byte at the text's end joins it", "A\x81", {{{0, 2}, {0, 2}, u"b"}}, Where{1, 2, 0x81}},
        {"a lone lead byte at the text's end, nothing edited", "A\x81", {}, std::nullopt},
        {"a lone lead byte at the text's end, another line edited", "xy\r\nA\x81", {{{0, 0}, {0, 0}, u"z"}}, std::nullopt},
        {"a lone lead byte at the text's end after an edited line on its own", "xy\r\n\x81", {{{0, 1}, {0, 2}, u""}}, std::nullopt},
        {"mark 20 after its lead byte's mark stays apart", "\x81\x20", {{{0, 0}, {0, 0}, u"q"}}, std::nullopt},
        {"mark 20 whose lead byte's mark went reads as a space", "\x81\x20", {{{0, 0}, {0, 1}, u""}}, Where{1, 1, 0x20}},
        {"mark 7F whose lead byte's mark went reads as DEL", "x\x81\x7F", {{{0, 1}, {0, 2}, u""}}, Where{1, 2, 0x7F}},
        {"a letter typed between a lead byte's mark and mark 7F joins the lead byte", "\x81\x7F", {{{0, 1}, {0, 1}, u"x"}},
            Where{1, 1, 0x81}},
        {"a lead byte's mark typed inside a piece joins the letter after it", "abc", {{{0, 1}, {0, 1}, u"\uF781"}}, Where{1, 2, 0x81}},
        {"a lead byte's mark typed before a byte mark that does not pair", "ab", {{{0, 1}, {0, 1}, u"\uF781\uF7FD"}}, std::nullopt},
        {"a lead byte's mark at a line's end would take the CR of the line end", "ab\r\ncd", {{{0, 2}, {0, 2}, u"\uF781"}},
            Where{1, 3, 0x81}},
        {"a mark typed at a piece's end joins the piece after it", Line1027, {{{0, 1024}, {0, 1024}, u"\uF781"}}, Where{1, 1025, 0x81}},
        {"a mark at a piece's end joins the edited piece after it", Line1027, {{{0, 1024}, {0, 1024}, u"\uF781"}, {{2, 0}, {2, 1}, u"B"}},
            Where{1, 1025, 0x81}},
        {"a mark at a piece's end before a byte it does not pair with", std::string(1024, 'a') + "\xFD" + "bc",
            {{{0, 1024}, {0, 1024}, u"\uF785"}}, std::nullopt},
        {"a piece edited after a piece that ends in a pair of marks", std::string(1022, 'a') + "\x85\x81" + "bc", {{{1, 0}, {1, 1}, u"X"}},
            std::nullopt},
        {"mark 0A typed alone reads as a line end", "ab", {{{0, 1}, {0, 1}, u"\uF70A"}}, Where{1, 2, 0x0A}},
        {"marks 0D and 0A typed together read as a line end", "ab", {{{0, 1}, {0, 1}, u"\uF70D\uF70A"}}, Where{1, 2, 0x0D}},
        {"a CR after a lead byte, as read, in an edited line", "\x81\r\r\n", {{{0, 0}, {0, 0}, u"x"}}, std::nullopt},
        {"marks of bytes that are no character on their own", "a", {{{0, 1}, {0, 1}, u"\uF780\uF7A0\uF7FD\uF7FE\uF7FF"}}, std::nullopt},
        {"characters written under a code of another reading", "a", {{{0, 1}, {0, 1}, u"\u301C\u00A5"}}, std::nullopt},
        {"the place is counted on the line of the mark", "x\r\nyy\r\nA\x81", {{{2, 2}, {2, 2}, u"b"}}, Where{3, 2, 0x81}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(NormalizeLineBreaks(c.bytes), c.bytes) << c.name;  // as a read gives them
        TextStore store;
        store.Reset(std::string(c.bytes));
        for (const Edit& edit : c.edits) store.Replace(edit.from, edit.to, edit.units);
        EXPECT_EQ(Found(store), c.misread) << c.name;
        EXPECT_EQ(ReadBackOtherwise(store), c.misread) << c.name;
        if (c.edits.empty()) EXPECT_EQ(Written(store), c.bytes) << c.name;
    }
}

// Texts of bytes that make marks and pairs, edited at random with marks, letters and line
// breaks; an undo now and then puts pieces as read back beside edited ones.
TEST(FindMisreadByteMark, RandomEditsAsThePlainWay)
{
    const std::vector<std::string> plain = {"a", "b", " ", "@", "\x82\xA0", "\r\n", "\xB1"};
    const std::vector<std::string> odd = {"\x81", "\x85", "\xFD", "\x7F", "\x81\x7F", "\x85\x81", "\x81\r\n"};
    const std::vector<std::u16string> safe = {u"a", u"b", u"@", u"あ", u"\u301C", u"\n", u"\uF7FD", u"\uF780"};
    const std::vector<std::u16string> marks
        = {u"\uF781", u"\uF785", u"\uF720", u"\uF77F", u"\uF70D", u"\uF70A", u"\uF7B1", u"\uF741", u"\uF7FD"};
    std::mt19937 random(932);
    int misreads = 0;
    int checks = 0;
    for (int round = 0; round < 100; ++round) {
        // Every third text is one line of several pieces.
        std::string text;
        const bool oneLine = round % 3 == 0;
        const std::size_t length = oneLine ? 2500 : random() % 40;
        while (text.size() < length) {
            const std::string& next = random() % 8 == 0 ? odd[random() % odd.size()] : plain[random() % plain.size()];
            if (!oneLine || next.find('\r') == std::string::npos) text += next;
        }
        TextStore store;
        store.Reset(NormalizeLineBreaks(text));
        std::vector<TextEdit> done;
        for (int step = 0; step < 30; ++step) {
            if (!done.empty() && random() % 3 == 0) {
                done.back().Undo();
                done.pop_back();
            } else {
                const std::size_t shown = ShownText(store).size();
                std::size_t from = random() % (shown + 1);
                std::size_t to = std::min(shown, from + random() % 3);
                std::u16string inserted;
                for (std::size_t n = random() % 4; n > 0; --n)
                    inserted += random() % 6 == 0 ? marks[random() % marks.size()] : safe[random() % safe.size()];
                done.emplace_back(store, store.PlaceOfOffset(from), store.PlaceOfOffset(to), inserted);
                done.back().Do();
            }
            const std::optional<Where> expected = ReadBackOtherwise(store);
            ASSERT_EQ(Found(store), expected) << round << " " << step;
            misreads += expected ? 1 : 0;
            ++checks;
        }
    }
    // The edits make both texts that read back otherwise and texts that read back as shown.
    EXPECT_GT(misreads, 500);
    EXPECT_GT(checks - misreads, 500);
}

}  // namespace
