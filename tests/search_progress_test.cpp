// How far a search tells it has come, and where a find that wraps around lands, through the
// restructured wrap that searches the text once.
#include "support/shown_text.h"
#include "editor/store/text_search.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

using namespace std::string_literals;

struct Told {
    std::size_t searched;
    std::size_t total;
};

// 64 bytes with the line end, Japanese in the middle.
const std::string Line = std::string(30, 'x') + "\x93\xFA\x96\x7B" + std::string(28, 'y') + "\r\n";

std::string LinesAsRead(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    while (text.size() + Line.size() <= bytes) text += Line;
    return text;
}

// `count` lines of "abcdefghij" as edited text: 22 bytes each as ByteLengthBound() counts them.
std::u16string EditedLines(std::size_t count)
{
    std::u16string units;
    for (std::size_t i = 0; i < count; ++i) units += u"abcdefghij\n";
    return units;
}

TextPlace End(const TextStore& store)
{
    return {store.PieceCount() - 1, store.UnitLength(store.PieceCount() - 1)};
}

}  // namespace

// Each search over a text with no match: what it tells only goes forward, stays within the
// whole text, and comes near its end, the wrap of a find from the middle counted on from where
// the search began, not anew.
TEST(SearchProgress, GoesForwardOverTheWholeTextOnce)
{
    struct Case {
        const char* name;
        std::function<void(TextStore&)> make;
    };
    const std::vector<Case> cases = {
        {"lines as read", [](TextStore& store) { store.Reset(LinesAsRead(12 << 20)); }},
        {"every line edited",
            [](TextStore& store) {
                store.Reset(LinesAsRead(64));
                store.Replace({0, 0}, End(store), EditedLines(600'000));
            }},
        {"a long line edited at its start, lines as read, lines edited",
            [](TextStore& store) {
                store.Reset(std::string(5 << 20, 'z') + "\r\n" + LinesAsRead(5 << 20));
                store.Replace({0, 0}, {0, 1}, u"w");
                store.Replace(End(store), End(store), u"\n" + EditedLines(100'000));
            }},
    };
    for (const Case& c : cases) {
        TextStore store;
        c.make(store);
        const std::size_t total = store.ByteLengthBound();
        const TextPlace middle = store.PlaceOfOffset(store.OffsetOf(End(store)) / 2);
        const TextSearch search(store, u"目印", true);
        struct Way {
            const char* name;
            std::function<bool(const TextSearch::KeepGoing&)> run;  // whether it found nothing
        };
        const std::vector<Way> ways = {
            {"all", [&](const TextSearch::KeepGoing& told) { return search.All(told)->empty(); }},
            {"next from the start", [&](const TextSearch::KeepGoing& told) { return !search.Next({}, told).match; }},
            {"next from the middle", [&](const TextSearch::KeepGoing& told) { return !search.Next(middle, told).match; }},
            {"previous from the middle", [&](const TextSearch::KeepGoing& told) { return !search.Previous(middle, told).match; }},
        };
        for (const Way& way : ways) {
            std::vector<Told> told;
            EXPECT_TRUE(way.run([&](std::size_t searched, std::size_t of) {
                told.push_back({searched, of});
                return true;
            })) << c.name
                << ", " << way.name;
            ASSERT_GE(told.size(), 2u) << c.name << ", " << way.name;
            for (std::size_t i = 0; i < told.size(); ++i) {
                EXPECT_EQ(told[i].total, total) << c.name << ", " << way.name;
                EXPECT_LE(told[i].searched, total) << c.name << ", " << way.name;
                if (i > 0) EXPECT_GE(told[i].searched, told[i - 1].searched) << c.name << ", " << way.name << ", " << i;
            }
            EXPECT_GE(told.back().searched + (4 << 20), total) << c.name << ", " << way.name;
        }
    }
}

// Edited lines count two bytes a unit and two for the line break, exactly: a search tells how
// far it has come between lines, so what it tells is a whole number of lines.
TEST(SearchProgress, CountsEditedLinesExactly)
{
    TextStore store;
    store.Reset(LinesAsRead(64));
    store.Replace({0, 0}, End(store), EditedLines(300'000));
    std::vector<std::size_t> told;
    ASSERT_TRUE(TextSearch(store, u"目印", true).All([&](std::size_t searched, std::size_t) {
        told.push_back(searched);
        return true;
    }));
    ASSERT_FALSE(told.empty());
    for (const std::size_t searched : told) {
        EXPECT_GT(searched, 0u);
        EXPECT_EQ(searched % 22, 0u) << searched;
    }
}

// Next and Previous from places all over random texts with edits and long lines, against the
// matches Qt finds in the text as shown: the first at or after the place, else the first; the
// last before it, else the last.
TEST(SearchProgress, NextAndPreviousLandWhereQtFindsFromEveryPlace)
{
    const std::vector<std::string> alphabet = {"a", "A", "b", "\x82\xa0", "\x83\x41", "\xfa\x40", "x"};
    const std::vector<std::u16string> finds = {u"a", u"ab", u"Aa", u"あ", u"ⅰa"};
    const std::vector<std::u16string> inserts = {u"a", u"ab", u"xA", u"a\nb", u""};
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        std::string bytes;
        const int lines = round % 2 == 0 ? 2500 : 3;
        for (int line = 0; line < lines; ++line) {
            const std::size_t length = random() % 40 == 0 ? 1000 + random() % 3000 : random() % 10;
            for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
            if (line + 1 < lines) bytes += "\r\n";
        }
        TextStore store;
        store.Reset(std::move(bytes));
        for (int edit = 0; edit < 6; ++edit) {
            const std::size_t length = ShownText(store).size();
            const std::size_t from = random() % (length + 1);
            const std::size_t to = std::min(length, from + random() % 2000);
            store.Replace(store.PlaceOfOffset(from), store.PlaceOfOffset(to), inserts[random() % inserts.size()]);
        }
        const QString shown = QString::fromStdU16String(ShownText(store));
        for (const std::u16string& find : finds) {
            const Qt::CaseSensitivity sensitivity = round % 3 == 0 ? Qt::CaseInsensitive : Qt::CaseSensitive;
            std::vector<std::size_t> starts;
            for (qsizetype at = shown.indexOf(QString::fromStdU16String(find), 0, sensitivity); at >= 0;
                 at = shown.indexOf(QString::fromStdU16String(find), at + 1, sensitivity))
                starts.push_back(static_cast<std::size_t>(at));
            const TextSearch search(store, find, sensitivity == Qt::CaseSensitive);
            const TextSearch::KeepGoing always = [](std::size_t, std::size_t) { return true; };
            for (int probe = 0; probe < 60; ++probe) {
                const std::size_t offset = random() % (static_cast<std::size_t>(shown.size()) + 1);
                const TextPlace place = store.PlaceOfOffset(offset);
                const auto next = search.Next(place, always).match;
                const auto previous = search.Previous(place, always).match;
                ASSERT_EQ(next.has_value(), !starts.empty());
                if (starts.empty()) continue;
                const auto after = std::lower_bound(starts.begin(), starts.end(), offset);
                EXPECT_EQ(store.OffsetOf(next->from), after == starts.end() ? starts.front() : *after) << round << " " << offset;
                EXPECT_EQ(store.OffsetOf(previous->from), after == starts.begin() ? starts.back() : *(after - 1)) << round << " " << offset;
            }
        }
    }
}
