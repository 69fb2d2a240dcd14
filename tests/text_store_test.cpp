#include "support/shown_text.h"
#include "document/normalize_line_breaks.h"
#include "document/text_end.h"
#include "editor/int_offset.h"
#include "editor/store/block_sums.h"
#include "editor/store/text_edit.h"
#include "editor/store/text_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <variant>

void PrintTo(const TextChange& change, std::ostream* out)
{
    *out << "{from " << change.from << ", removed " << change.removed << ", added " << change.added << "}";
}

namespace {

using namespace std::string_literals;

bool IsLead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The lines of a text found the plain way, a character at a time from its start.
std::vector<std::string> LinesByForwardWalk(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (IsLead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()) {
            i += 2;
        } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(bytes.substr(start, i - start));
            start = i += 2;
        } else {
            ++i;
        }
    }
    lines.push_back(bytes.substr(start));
    return lines;
}

// The lines as the store holds them, each joined from the bytes of its pieces.
std::vector<std::string> LinesOfStore(const TextStore& store, const std::string& bytes)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < store.PieceCount(); ++i) {
        const TextPiece& piece = store.Piece(i);
        lines.back() += bytes.substr(piece.Offset(), piece.ByteLength());
        if (piece.EndsLine()) lines.emplace_back();
    }
    return lines;
}

// A stretch's units, the same both ways it gives them.
std::u16string UnitsOf(const TextStretch& stretch)
{
    std::u16string visited;
    stretch.Visit([&visited](std::u16string_view part) { visited += part; });
    std::u16string written(stretch.MaxUnits(), u'\0');
    written.resize(stretch.WriteUnits(written.data()));
    EXPECT_TRUE(written == visited);
    return visited;
}

std::string Written(const TextStore& store)
{
    std::string bytes;
    EXPECT_FALSE(store.AppendBytes(bytes));
    return bytes;
}

TEST(TextStoreReading, NamedCases)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"empty text is one empty line", "", {""}},
        {"CR LF parts lines", "a\r\nb", {"a", "b"}},
        {"text ending in CR LF has an empty last line", "a\r\n", {"a", ""}},
        {"CR after a lead byte is its second byte", "\x81\r\nb", {"\x81\r\nb"}},
        {"CR after a whole character ends the line", "\x82\xa0\r\nb", {"\x82\xa0", "b"}},
        {"lead bytes pair up before a CR", "\x81\x81\x81\r\nb\r\nc", {"\x81\x81\x81\r\nb", "c"}},
        {"lone CR and LF stay in their line", "a\rb\nc", {"a\rb\nc"}},
        {"NUL ends the text", "a\r\nb\0c"s, {"a", "b"}},
        {"NUL after a lead byte ends the text", "a\x81\0\r\nb"s, {"a\x81"}},
        {"NUL in a later block ends the text", std::string(100, 'a') + "\r\nb\0c\r\nd"s + std::string(100, 'e'),
            {std::string(100, 'a'), "b"}},
        {"NUL after a lead byte in a block ends the text", std::string(70, 'x') + "\x81\0\r\nz"s + std::string(100, 'e'),
            {std::string(70, 'x') + "\x81"}},
        {"a CR LF across two blocks", std::string(63, 'a') + "\r\nb" + std::string(100, 'c'),
            {std::string(63, 'a'), "b" + std::string(100, 'c')}},
    };
    for (const Case& c : cases) {
        TextStore store;
        store.Reset(std::string(c.bytes));
        const std::string held = c.bytes.substr(0, c.bytes.find('\0'));
        EXPECT_EQ(LinesOfStore(store, held), c.lines) << c.name;
        EXPECT_EQ(store.LineCount(), c.lines.size()) << c.name;
        EXPECT_EQ(Written(store), held) << c.name;
        EXPECT_TRUE(store.Holds(held)) << c.name;
    }
}

// Random bytes thick with lead bytes, CRs and LFs, in lines up to some kilobytes long.
TEST(TextStoreReading, PiecesAsAForwardWalkFindsThemAndBytesBackAsRead)
{
    std::mt19937 random(932);
    const std::string alphabet = "\r\n\x81\x82\x9f\xe0\xfc\xa0\x80\xfd\x40\x7f\x9a"
                                 "ab";
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const std::size_t size = round % 10 == 0 ? 5000 + random() % 5000 : random() % 300;
        while (bytes.size() < size) bytes += random() % 50 == 0 ? "\r\n"s : std::string(1, alphabet[random() % alphabet.size()]);
        TextStore store;
        store.Reset(std::string(bytes));

        ASSERT_EQ(LinesOfStore(store, bytes), LinesByForwardWalk(bytes)) << round;
        std::u16string expected = DecodeCp932(bytes);
        ASSERT_EQ(ShownText(store), expected) << round;  // so no piece splits a character
        for (std::size_t i = 0; i < store.PieceCount(); ++i) ASSERT_LE(store.Piece(i).ByteLength(), 1025u);
        ASSERT_EQ(Written(store), bytes);
        ASSERT_EQ(store.ByteLength(), bytes.size());
        ASSERT_EQ(store.ByteLengthBound(), bytes.size());  // as read, exact
        ASSERT_TRUE(store.Holds(bytes));
        ASSERT_FALSE(store.Holds(bytes + "x"));
    }
}

// The units shown are counted from the bytes as the text is read, without decoding: every
// offset is what decoding the pieces before it gives, over many blocks of lines thick with lead
// bytes (before bytes that make no pair, before CR and LF, at a piece's cut and at the end),
// byte marks and lone CRs and LFs; and so again once an edit in a block is undone.
TEST(TextStoreReading, OffsetsCountWhatDecodingShows)
{
    std::mt19937 random(4649);
    const std::string alphabet = "\r\n\x81\x82\x9f\xe0\xfc\xa0\x80\xfd\x40\x7f\x9a\x85\xeb"
                                 "ab";
    for (int round = 0; round < 8; ++round) {
        std::string bytes;
        const std::size_t size = round < 4 ? random() % 3000 : 100000 + random() % 100000;
        while (bytes.size() < size) {
            const unsigned kind = random() % 100;
            if (kind < 8)
                bytes += "\r\n";
            else if (kind == 8 && random() % 20 == 0)
                bytes += std::string(1500 + random() % 1000, '\x82');  // a long line, cut between its pairs
            else if (kind < 40)
                bytes += {'\x82', static_cast<char>(0x9F + random() % 83)};
            else
                bytes += alphabet[random() % alphabet.size()];
        }
        if (round % 2 == 0) bytes += '\x82';  // a lead byte with nothing after it
        TextStore store;
        store.Reset(std::string(bytes));
        if (round >= 4) ASSERT_GT(store.BlockCount(), 2u) << round;
        const auto expectOffsets = [&](const char* when, std::size_t added) {
            std::size_t offset = 0;
            for (std::size_t piece = 0; piece < store.PieceCount(); ++piece) {
                ASSERT_EQ(store.OffsetOf({piece, 0}), offset) << when << " round " << round << " piece " << piece;
                ASSERT_EQ(store.Normalized(store.PlaceOfOffset(offset)), store.Normalized({piece, 0}))
                    << when << " round " << round << " piece " << piece;
                offset += store.Units(piece).size() + store.Piece(piece).BreakUnits();
            }
            ASSERT_EQ(offset, DecodeCp932(bytes).size() + added) << when << " round " << round;
            ASSERT_EQ(store.OffsetOf(store.PlaceOfOffset(offset)), offset) << when << " round " << round;
        };
        expectOffsets("as read", 0);
        const std::size_t piece = random() % store.PieceCount();
        PieceChange change = store.Replace({piece, 0}, {piece, 0}, u"あ\nい");
        expectOffsets("edited", 3);
        store.SwapPieces(change.first, change.inserted, std::move(change.removed));
        expectOffsets("undone", 0);
    }
}

// Where a text read ends (as a read tells of a NUL there) is where the store's text ends: its last
// line and the units of that line, however long, thick with lead bytes.
TEST(EndOfText, WhereTheStoresTextEnds)
{
    std::mt19937 random(1252);
    const std::string alphabet = "\r\n\x81\x82\x9f\xe0\xfc\xa0\x80\xfd\x40\x7f\x9a"
                                 "ab";
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        // Every fifth text has lines longer than the stretches decoded at a time.
        const bool longLines = round % 5 == 0;
        const std::string_view letters = longLines ? std::string_view(alphabet).substr(2) : alphabet;
        const std::size_t size = longLines ? 70000 + random() % 300000 : random() % 300;
        while (bytes.size() < size)
            bytes += random() % (longLines ? 40000 : 50) == 0 ? "\r\n"s : std::string(1, letters[random() % letters.size()]);
        bytes = NormalizeLineBreaks(bytes);
        TextStore store;
        store.Reset(std::string(bytes));
        const std::u16string shown = ShownText(store);
        const std::size_t lastLine = shown.rfind(u'\n') == std::u16string::npos ? 0 : shown.rfind(u'\n') + 1;
        const TextEnd end = EndOfText(bytes);
        ASSERT_EQ(end.line, store.LineCount()) << round;
        ASSERT_EQ(end.column, shown.size() - lastLine + 1) << round;
    }
}

// Megabytes of lines, some long, thick with lead bytes and lone CRs and LFs, in many blocks: any
// stretch of them, short or long, is what decoding all the bytes at once gives.
TEST(TextStoreReading, StretchesAreWhatAPlainDecodeGives)
{
    std::mt19937 random(31);
    const std::string alphabet = "\r\n\x81\x82\x9f\xe0\xfc\xa0\x80\xfd\x40\x7f\x9a"
                                 "ab";
    std::string bytes;
    while (bytes.size() < (std::size_t{3} << 20)) {
        const unsigned kind = random() % 100;
        if (kind < 30)
            bytes += "\r\n";  // runs of empty lines too
        else if (kind == 30)
            bytes += std::string(3000, 'x');
        else
            bytes += alphabet[random() % alphabet.size()];
    }
    TextStore store;
    store.Reset(std::string(bytes));
    const std::u16string shown = DecodeCp932(bytes);
    const TextPlace end = store.PlaceOfOffset(shown.size());
    ASSERT_TRUE(UnitsOf(store.StretchBetween({}, end)) == shown);  // not printed: megabytes
    for (int round = 0; round < 300; ++round) {
        std::size_t from = random() % (shown.size() + 1);
        std::size_t to = round % 3 == 0 ? random() % (shown.size() + 1) : from + random() % 3000;
        to = std::min(to, shown.size());
        if (to < from) std::swap(from, to);
        const std::u16string stretch = UnitsOf(store.StretchBetween(store.PlaceOfOffset(from), store.PlaceOfOffset(to)));
        ASSERT_TRUE(stretch == shown.substr(from, to - from)) << from << " " << to;
    }
    // A stretch keeps its text when the store takes another.
    const TextStretch whole = store.StretchBetween({}, end);
    store.Reset("new\r\ntext");
    EXPECT_TRUE(UnitsOf(whole) == shown);
    EXPECT_EQ(UnitsOf(store.StretchBetween({0, 1}, {1, 2})), u"ew\nte");
}

TEST(OffsetsForQt, PastTheLargestIntAreClampedNeverWrapped)
{
    constexpr std::size_t largest = std::numeric_limits<int>::max();
    const std::vector<std::pair<std::size_t, int>> cases = {{0, 0}, {largest - 1, largest - 1}, {largest, largest}, {largest + 1, largest},
        {std::size_t{1} << 32, largest}, {(std::size_t{1} << 32) + 5, largest}, {std::numeric_limits<std::size_t>::max(), largest}};
    for (const auto& [offset, clamped] : cases) EXPECT_EQ(ClampedToInt(offset), clamped) << offset;

    // A text past 2^31 units, made of one edited line shared by millions of pieces.
    TextStore store;
    store.Replace({}, {}, std::u16string(1000, u'x') + u'\n');
    const std::size_t lines = (largest + 1) / 1001 + 1;
    store.SwapPieces(0, 1, std::vector<TextPiece>(lines, store.Piece(0)));
    const std::size_t length = lines * 1001;
    const TextPlace end{store.PieceCount() - 1, 0};
    ASSERT_EQ(store.OffsetOf(end), length);
    EXPECT_GT(length, largest);
    EXPECT_EQ(store.PlaceOfOffset(length), end);
    EXPECT_EQ(ClampedToInt(store.OffsetOf(end)), largest);
}

// A plain model of the text: its lines, each with the bytes it was read with until an edit
// touches it; a touched line is written as the encoder writes it.
struct ReferenceLine {
    std::u16string text;
    std::string bytes;
    bool touched = false;
};
using Reference = std::vector<ReferenceLine>;

std::u16string JoinedText(const Reference& reference)
{
    std::u16string text;
    for (const ReferenceLine& line : reference) text += line.text + (&line == &reference.back() ? u"" : u"\n");
    return text;
}

// The bytes a save must give, or where it must stop.
std::variant<std::string, Unencodable> ExpectedBytes(const Reference& reference)
{
    std::string bytes;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (!reference[i].touched) {
            bytes += reference[i].bytes;
        } else if (const auto unencodable = EncodeCp932(reference[i].text, bytes)) {
            return Unencodable{i + 1, unencodable->column, unencodable->character};
        }
        if (i + 1 < reference.size()) bytes += "\r\n";
    }
    return bytes;
}

std::u16string WithLineFeeds(std::u16string text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        out += unit == u'\r' || unit == u'\u2028' || unit == u'\u2029' ? u'\n' : unit;
    }
    return out;
}

void ReplaceInReference(Reference& reference, std::size_t fromLine, std::size_t fromColumn, std::size_t toLine, std::size_t toColumn,
    const std::u16string& units)
{
    const std::u16string joined
        = reference[fromLine].text.substr(0, fromColumn) + WithLineFeeds(units) + reference[toLine].text.substr(toColumn);
    Reference lines;
    for (std::size_t start = 0;;) {
        const std::size_t lf = joined.find(u'\n', start);
        lines.push_back({joined.substr(start, lf - start), {}, true});
        if (lf == std::u16string::npos) break;
        start = lf + 1;
    }
    reference.erase(reference.begin() + fromLine, reference.begin() + toLine + 1);
    reference.insert(reference.begin() + fromLine, lines.begin(), lines.end());
}

// What the view relies on: short pieces that hold no line break and part no surrogate pair, and
// an empty piece only where it is a whole line.
void ExpectPiecesLaidOutWell(const TextStore& store)
{
    for (std::size_t i = 0; i < store.PieceCount(); ++i) {
        const std::u16string units = store.Units(i);
        ASSERT_LE(units.size(), 1025u);
        ASSERT_EQ(units.find_first_of(u"\n\r\u2028\u2029"), std::u16string::npos);
        ASSERT_FALSE(!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) << i;
        const bool startsLine = i == 0 || store.Piece(i - 1).EndsLine();
        const bool endsLine = store.Piece(i).EndsLine() || i + 1 == store.PieceCount();
        ASSERT_TRUE(!units.empty() || (startsLine && endsLine)) << i;
    }
    ASSERT_FALSE(store.Piece(store.PieceCount() - 1).EndsLine());
}

// The offset of a place in the text as shown, each line break one unit.
std::size_t OffsetIn(const Reference& reference, std::size_t line, std::size_t column)
{
    std::size_t offset = column;
    for (std::size_t i = 0; i < line; ++i) offset += reference[i].text.size() + 1;
    return offset;
}

TextPlace PlaceOf(const TextStore& store, std::size_t line, std::size_t column)
{
    std::size_t piece = store.FirstPieceOfLine(line);
    while (!store.Piece(piece).EndsLine() && piece + 1 < store.PieceCount() && column > store.Units(piece).size())
        column -= store.Units(piece++).size();
    return store.Normalized({piece, column});
}

std::size_t RandomColumn(std::mt19937& random, const std::u16string& text)
{
    std::size_t column = random() % (text.size() + 1);
    if (column > 0 && text[column - 1] >= 0xD800 && text[column - 1] < 0xDC00) --column;  // never inside a surrogate pair
    return column;
}

// Lines of characters that come back from the encoder as they were read, some past a piece's
// length; short lines also hold bytes that do not (87 9A, whose character iconv writes 81 E6).
std::string RandomLineBytes(std::mt19937& random, bool isLong)
{
    const std::vector<std::string> kept
        = {"\x82\xa0", "\x88\x9f", "A", "\xb1", "\x80", "\xa0", "\xfd", "\x81\r\n", "\n", "\rx", "\x81\x7f"};
    std::string bytes;
    const std::size_t length = isLong ? 1500 + random() % 3000 : random() % 40;
    while (bytes.size() < length) bytes += !isLong && random() % 8 == 0 ? "\x87\x9a" : kept[random() % kept.size()];
    return bytes;
}

std::u16string RandomUnits(std::mt19937& random)
{
    const std::vector<std::u16string> pieces
        = {u"あ", u"亜", u"x", u"\n", u"\r\n", u"\r", u"\u2028", u"\uF781", u"\uF70D", u"∵", u"😀", u"ｱ"};
    std::u16string units;
    const std::size_t count = random() % 4 == 0 ? random() % 1200 : random() % 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& piece = pieces[random() % pieces.size()];
        if (piece == u"😀" && random() % 4 != 0) continue;  // rare: a text that cannot be saved
        units += piece;
    }
    return units;
}

TEST(TextStoreEditing, LongInsertionIsCutWithoutPartingASurrogatePair)
{
    TextStore store;
    const std::u16string units = std::u16string(1023, u'x') + u"😀" + std::u16string(2000, u'y');
    store.Replace({}, {}, units);
    EXPECT_EQ(ShownText(store), units);
    EXPECT_GT(store.PieceCount(), 2u);
    ExpectPiecesLaidOutWell(store);
}

// Typing goes on where the last typed character ended, within the pieces the typing put in, as
// one step: undoing it brings back the bytes as read.
TEST(TextStoreEditing, TypingMergesIntoOneStep)
{
    TextStore store;
    const std::string bytes = "abc\r\n\x82\xa0z";
    store.Reset(std::string(bytes));
    TextEdit typing(store, {0, 1}, {0, 2}, u"x");
    typing.Do();
    EXPECT_EQ(typing.Change(), (TextChange{1, 1, 1}));
    // Typing over the rest of the line too: what it removed follows what the typing removed.
    TextEdit overLineEnd(store, typing.End(), {0, 3}, u"y");
    overLineEnd.Do();
    EXPECT_TRUE(typing.Merge(overLineEnd));
    TextEdit next(store, typing.End(), typing.End(), u"\u3042");
    next.Do();
    EXPECT_TRUE(typing.Merge(next));
    EXPECT_EQ(ShownText(store), u"axy\u3042\n\u3042z");
    EXPECT_EQ(typing.Change(), (TextChange{1, 2, 3}));

    // An edit elsewhere does not join the typing.
    TextEdit elsewhere(store, {0, 0}, {0, 0}, u"w");
    elsewhere.Do();
    EXPECT_FALSE(typing.Merge(elsewhere));
    elsewhere.Undo();

    typing.Undo();
    EXPECT_EQ(Written(store), bytes);
    typing.Do();
    EXPECT_EQ(ShownText(store), u"axy\u3042\n\u3042z");
    EXPECT_EQ(typing.Change(), (TextChange{1, 2, 3}));

    // Typing on over the line's end into the next line joins it too, and is undone with it.
    TextEdit intoNextLine(store, typing.End(), {1, 1}, u"v");
    intoNextLine.Do();
    EXPECT_EQ(intoNextLine.Change(), (TextChange{4, 2, 1}));
    EXPECT_TRUE(typing.Merge(intoNextLine));
    EXPECT_EQ(ShownText(store), u"axy\u3042vz");
    EXPECT_EQ(typing.Change(), (TextChange{1, 4, 4}));
    typing.Undo();
    EXPECT_EQ(Written(store), bytes);
}

TEST(TextStoreEditing, RandomEditsUndoAndRedoAsAPlainReference)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 12; ++round) {
        Reference reference;
        std::string bytes;
        // The first rounds hold several blocks of pieces, so that edits split, empty and span them.
        const int lineCount = round < 3 ? 3000 : 1 + static_cast<int>(random() % 30);
        for (int line = 0, lines = lineCount; line < lines; ++line) {
            const std::string lineBytes = RandomLineBytes(random, random() % 6 == 0);
            reference.push_back({DecodeCp932(lineBytes), lineBytes, false});
            bytes += lineBytes + (line + 1 < lines ? "\r\n" : "");
        }
        TextStore store;
        store.Reset(std::string(bytes));

        // Each step keeps the reference as it is on the other side of the step, and what doing it changed.
        struct Step {
            TextEdit edit;
            Reference other;
            TextChange change;
        };
        std::vector<Step> undo;
        std::vector<Step> redo;
        // Stretches taken along the way, with the text they held then.
        std::vector<std::pair<TextStretch, std::u16string>> taken;
        for (int step = 0; step < 300; ++step) {
            const unsigned kind = random() % 10;
            if (kind == 0 && !undo.empty()) {
                Step last = std::move(undo.back());
                undo.pop_back();
                ASSERT_EQ(last.edit.Change(), last.change) << round << " " << step;
                last.edit.Undo();
                std::swap(reference, last.other);
                redo.push_back(std::move(last));
            } else if (kind == 1 && !redo.empty()) {
                Step last = std::move(redo.back());
                redo.pop_back();
                last.edit.Do();
                ASSERT_EQ(last.edit.Change(), last.change) << round << " " << step;
                std::swap(reference, last.other);
                undo.push_back(std::move(last));
            } else {
                std::size_t fromLine = random() % reference.size();
                std::size_t toLine = random() % 3 == 0 ? random() % reference.size() : fromLine;
                if (toLine < fromLine) std::swap(fromLine, toLine);
                std::size_t fromColumn = RandomColumn(random, reference[fromLine].text);
                std::size_t toColumn = RandomColumn(random, reference[toLine].text);
                if (fromLine == toLine && toColumn < fromColumn) std::swap(fromColumn, toColumn);
                const std::u16string units = RandomUnits(random);

                const std::u16string inserted = WithLineFeeds(units);
                const std::size_t fromOffset = OffsetIn(reference, fromLine, fromColumn);
                const TextChange change{fromOffset, OffsetIn(reference, toLine, toColumn) - fromOffset, inserted.size()};
                Step done{
                    TextEdit(store, PlaceOf(store, fromLine, fromColumn), PlaceOf(store, toLine, toColumn), units), reference, change};
                done.edit.Do();
                ASSERT_EQ(done.edit.Change(), change) << round << " " << step;
                ReplaceInReference(reference, fromLine, fromColumn, toLine, toColumn, units);
                const TextPlace end = done.edit.End();
                undo.push_back(std::move(done));
                redo.clear();

                // The place after the new units is where the reference puts them.
                const std::size_t endLine = fromLine + static_cast<std::size_t>(std::count(inserted.begin(), inserted.end(), u'\n'));
                const std::size_t lastFeed = inserted.rfind(u'\n');
                const std::size_t endColumn
                    = lastFeed == std::u16string::npos ? fromColumn + inserted.size() : inserted.size() - lastFeed - 1;
                ASSERT_EQ(end, PlaceOf(store, endLine, endColumn)) << round << " " << step;
            }

            ASSERT_EQ(ShownText(store), JoinedText(reference)) << round << " " << step;
            ExpectPiecesLaidOutWell(store);

            // Offsets into the text as shown, and back.
            const std::size_t line = random() % reference.size();
            const std::size_t column = RandomColumn(random, reference[line].text);
            const std::size_t offset = OffsetIn(reference, line, column);
            ASSERT_EQ(store.OffsetOf(PlaceOf(store, line, column)), offset) << round << " " << step;
            ASSERT_EQ(store.Normalized(store.PlaceOfOffset(offset)), PlaceOf(store, line, column)) << round << " " << step;
            const std::u16string joined = JoinedText(reference);
            const std::size_t length = random() % (joined.size() - offset + 1);
            TextStretch stretch = store.StretchBetween(store.PlaceOfOffset(offset), store.PlaceOfOffset(offset + length));
            ASSERT_EQ(UnitsOf(stretch), joined.substr(offset, length)) << round << " " << step;
            if (step % 50 == 0) taken.emplace_back(std::move(stretch), joined.substr(offset, length));
            ASSERT_EQ(store.LineCount(), reference.size()) << round << " " << step;
            std::string written;
            const auto stop = store.AppendBytes(written);
            const auto expected = ExpectedBytes(reference);
            if (const auto* expectedBytes = std::get_if<std::string>(&expected)) {
                ASSERT_FALSE(stop) << round << " " << step;
                ASSERT_EQ(written, *expectedBytes) << round << " " << step;
                std::string room;
                std::vector<std::string_view> runs;
                ASSERT_FALSE(store.Runs(room, runs));
                std::string joined;
                for (const std::string_view run : runs) joined += run;
                ASSERT_EQ(joined, *expectedBytes) << round << " " << step;
                ASSERT_EQ(store.ByteLength(), expectedBytes->size());
                ASSERT_GE(store.ByteLengthBound(), expectedBytes->size());
                ASSERT_TRUE(store.Holds(*expectedBytes));
            } else {
                const auto& where = std::get<Unencodable>(expected);
                ASSERT_TRUE(stop) << round << " " << step;
                EXPECT_EQ(std::tie(stop->line, stop->column, stop->character), std::tie(where.line, where.column, where.character));
                ASSERT_FALSE(store.ByteLength());
            }
        }
        for (const auto& [stretch, units] : taken) ASSERT_EQ(UnitsOf(stretch), units) << round;
        // Undoing every edit brings back the bytes as they were read.
        while (!undo.empty()) {
            undo.back().edit.Undo();
            undo.pop_back();
        }
        ASSERT_EQ(Written(store), bytes) << round;
    }
}

// Counts set at random, zeros among them, against sums added up the plain way.
TEST(BlockSums, SumsAndSearchesAsAPlainWalk)
{
    std::mt19937 random(1024);
    for (const std::size_t size : {0u, 1u, 2u, 7u, 64u, 100u}) {
        std::vector<std::size_t> counts(size);
        for (std::size_t& count : counts) count = random() % 3 == 0 ? 0 : random() % 50;
        BlockSums sums;
        sums.Assign(counts);
        for (int step = 0; step < 300; ++step) {
            if (size > 0 && step % 2 == 0) {
                const std::size_t block = random() % size;
                counts[block] = random() % 3 == 0 ? 0 : random() % 50;
                sums.Set(block, counts[block]);
            }
            std::size_t before = 0;
            for (std::size_t block = 0; block <= size; ++block) {
                ASSERT_EQ(sums.Before(block), before) << size << " " << step << " " << block;
                if (block < size) before += counts[block];
            }
            const std::size_t sum = random() % (before + 2);
            std::size_t past = 0;
            std::size_t upTo = 0;
            while (past < size && upTo + counts[past] <= sum) upTo += counts[past++];
            ASSERT_EQ(sums.BlockPast(sum), std::make_pair(past, upTo)) << size << " " << step << " " << sum;
        }
    }
}

// A count is worked out only once a sum reaches past its block, and again only once forgotten.
TEST(BlockSums, LazyCountsAreWorkedOutWhenASumReachesThem)
{
    const std::vector<std::size_t> counts = {3, 0, 5, 2, 4};
    std::vector<int> asked(counts.size());
    const auto know = [&](std::size_t block) {
        ++asked[block];
        return counts[block];
    };
    LazyBlockSums sums;
    sums.Assign({std::nullopt, std::nullopt, 5, std::nullopt, std::nullopt});
    EXPECT_EQ(sums.Before(2, know), 3u);
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 0, 0, 0}));
    EXPECT_EQ(sums.BlockPast(9, know), std::make_pair(std::size_t{3}, std::size_t{8}));
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 0, 1, 0}));
    EXPECT_EQ(sums.BlockPast(100, know), std::make_pair(std::size_t{5}, std::size_t{14}));
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 0, 1, 1}));
    sums.Forget(0);
    EXPECT_EQ(sums.Before(5, know), 14u);
    EXPECT_EQ(asked, (std::vector<int>{2, 1, 0, 1, 1}));
}

// What a walk over the store's blocks finds for each piece, asking the store nothing it indexes.
struct WalkedPieces {
    std::vector<const TextPiece*> pieces;
    std::vector<std::size_t> lineOf;
    std::vector<std::size_t> offsetOf;  // of the piece's start, in the text as shown
    std::vector<std::size_t> lineStarts;  // the first piece of each line
    std::vector<std::size_t> blockStarts;  // the first piece of each block
};

WalkedPieces WalkBlocks(const TextStore& store)
{
    WalkedPieces walked;
    walked.lineStarts.push_back(0);
    std::size_t offset = 0;
    for (std::size_t block = 0; block < store.BlockCount(); ++block) {
        walked.blockStarts.push_back(walked.pieces.size());
        for (const TextPiece& piece : store.PiecesOfBlock(block)) {
            walked.pieces.push_back(&piece);
            walked.lineOf.push_back(walked.lineStarts.size() - 1);
            walked.offsetOf.push_back(offset);
            offset += store.ShownLength(piece);
            if (piece.EndsLine()) walked.lineStarts.push_back(walked.pieces.size());
        }
    }
    return walked;
}

// The same pieces put into a store in one swap, so that all it counts is counted afresh.
TextStore Afresh(const TextStore& store, const std::string& bytes)
{
    TextStore fresh;
    fresh.Reset(std::string(bytes));
    std::vector<TextPiece> pieces;
    for (std::size_t block = 0; block < store.BlockCount(); ++block)
        pieces.insert(pieces.end(), store.PiecesOfBlock(block).begin(), store.PiecesOfBlock(block).end());
    fresh.SwapPieces(0, fresh.PieceCount(), std::move(pieces));
    return fresh;
}

// Edits at random places over dozens of blocks: some insert thousands of lines, so a block
// splits, some remove thousands, so blocks empty and go, some are undone, and some swap several
// lines at once. After each, what the store finds through its index is what a walk over its
// blocks finds, and what a store given the same pieces at once counts.
TEST(TextStoreIndex, LookUpsAsAWalkFindsThemThroughSplitsAndDrops)
{
    std::mt19937 random(23);
    Reference reference;
    std::string bytes;
    for (int line = 0; line < 20'000; ++line) {
        const std::string lineBytes = RandomLineBytes(random, random() % 200 == 0);
        reference.push_back({DecodeCp932(lineBytes), lineBytes, false});
        bytes += lineBytes + (line + 1 < 20'000 ? "\r\n" : "");
    }
    TextStore store;
    store.Reset(std::string(bytes));
    const std::size_t blocksAsRead = store.BlockCount();
    ASSERT_GT(blocksAsRead, 15u);
    bool split = false;
    bool dropped = false;

    std::optional<std::pair<PieceChange, Reference>> last;  // the last edit, and the text before it
    for (int step = 0; step < 150; ++step) {
        const std::size_t blocksBefore = store.BlockCount();
        const unsigned kind = random() % 7;
        if (kind == 0 && last) {
            PieceChange& change = last->first;
            store.SwapPieces(change.first, change.inserted, std::move(change.removed));
            reference = std::move(last->second);
            last.reset();
        } else if (kind == 3) {
            // Lines put in place of lines in one pass, one of them sometimes thousands.
            const WalkedPieces walked = WalkBlocks(store);
            std::vector<std::size_t> lines;
            for (int i = 0; i < 5; ++i) lines.push_back(random() % reference.size());
            std::sort(lines.begin(), lines.end());
            lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
            std::vector<std::pair<TextStore::PieceSwaps::Span, std::vector<TextPiece>>> lineSwaps;
            for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
                const std::size_t first = walked.lineStarts[*line];
                const std::size_t end = *line + 1 < walked.lineStarts.size() ? walked.lineStarts[*line + 1] : walked.pieces.size();
                const std::size_t count = random() % 4 == 0 ? 2500 : 2;
                std::vector<TextPiece> pieces(count - 1, TextPiece::OfUnits(u"置換", true));
                pieces.push_back(TextPiece::OfUnits(u"置換", walked.pieces[end - 1]->EndsLine()));
                const TextStore::PieceSwaps::Span span{first, static_cast<std::uint32_t>(end - first), static_cast<std::uint32_t>(count)};
                lineSwaps.insert(lineSwaps.begin(), {span, std::move(pieces)});
                const ReferenceLine replaced{u"置換", {}, true};
                reference[*line] = replaced;
                reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(*line), count - 1, replaced);
            }
            TextStore::PieceSwaps swaps;
            for (auto& [span, pieces] : lineSwaps) {
                swaps.spans.push_back(span);
                std::move(pieces.begin(), pieces.end(), std::back_inserter(swaps.pieces));
            }
            store.Piece(store.PieceCount() - 1);  // a look-up that the swaps move
            store.SwapPieceRuns(std::move(swaps));
            last.reset();
        } else {
            std::size_t fromLine = random() % reference.size();
            std::size_t toLine = kind == 1 ? std::min(reference.size() - 1, fromLine + 1000 + random() % 4000) : fromLine;
            const std::size_t fromColumn = RandomColumn(random, reference[fromLine].text);
            std::size_t toColumn = RandomColumn(random, reference[toLine].text);
            if (fromLine == toLine) toColumn = std::max(toColumn, fromColumn);
            std::u16string units = RandomUnits(random);
            if (kind == 2)
                for (int line = 0, lines = 2500 + static_cast<int>(random() % 1000); line < lines; ++line) units += u"あ\n";
            Reference before = reference;
            PieceChange change = store.Replace(PlaceOf(store, fromLine, fromColumn), PlaceOf(store, toLine, toColumn), units);
            ReplaceInReference(reference, fromLine, fromColumn, toLine, toColumn, units);
            last.emplace(std::move(change), std::move(before));
        }
        split = split || store.BlockCount() > blocksBefore;
        dropped = dropped || store.BlockCount() < blocksBefore;

        const WalkedPieces walked = WalkBlocks(store);
        const TextStore fresh = Afresh(store, bytes);
        ASSERT_EQ(store.PieceCount(), walked.pieces.size()) << step;
        ASSERT_EQ(store.LineCount(), reference.size()) << step;
        ASSERT_EQ(store.LineCount(), walked.lineStarts.size()) << step;
        ASSERT_EQ(store.ByteLengthBound(), fresh.ByteLengthBound()) << step;
        if (step % 25 == 0) {
            ASSERT_EQ(ShownText(store), JoinedText(reference)) << step;
        }

        // The pieces at the blocks' edges, where an index goes wrong first, and some at random.
        std::vector<std::size_t> pieces = {0, walked.pieces.size() - 1};
        for (const std::size_t start : walked.blockStarts) pieces.insert(pieces.end(), {start, start > 0 ? start - 1 : 0});
        for (int i = 0; i < 20; ++i) pieces.push_back(random() % walked.pieces.size());
        std::shuffle(pieces.begin(), pieces.end(), random);
        pieces.insert(pieces.begin(), walked.blockStarts.back());  // first, in the block looked up before the swaps
        // Estimates kept for one width over several edits, then asked for another.
        const std::size_t cells = step % 10 < 5 ? 80 : 7;
        for (const std::size_t piece : pieces) {
            ASSERT_EQ(&store.Piece(piece), walked.pieces[piece]) << step << " " << piece;
            const std::size_t line = walked.lineOf[piece];
            ASSERT_EQ(store.LineOfPiece(piece), line) << step << " " << piece;
            ASSERT_EQ(store.FirstPieceOfLine(line), walked.lineStarts[line]) << step << " " << piece;
            ASSERT_EQ(store.OffsetOf({piece, 0}), walked.offsetOf[piece]) << step << " " << piece;
            ASSERT_EQ(store.Normalized(store.PlaceOfOffset(walked.offsetOf[piece])), store.Normalized({piece, 0})) << step << " " << piece;
            const std::size_t rows = store.EstimatedRowsBefore(piece, cells);
            ASSERT_EQ(rows, fresh.EstimatedRowsBefore(piece, cells)) << step << " " << piece;
            ASSERT_EQ(store.PieceOfEstimatedRow(rows, cells), fresh.PieceOfEstimatedRow(rows, cells)) << step << " " << piece;
        }
        const std::size_t rows = store.EstimatedRowsBefore(store.PieceCount(), cells);
        ASSERT_EQ(rows, fresh.EstimatedRowsBefore(fresh.PieceCount(), cells)) << step;
        ASSERT_EQ(store.PieceOfEstimatedRow(rows + 5, cells), fresh.PieceOfEstimatedRow(rows + 5, cells)) << step;
        ASSERT_EQ(store.FirstPieceOfLine(reference.size()), store.PieceCount()) << step;
        const std::size_t length = OffsetIn(reference, reference.size() - 1, reference.back().text.size());
        ASSERT_EQ(store.PlaceOfOffset(length), fresh.PlaceOfOffset(length)) << step;
    }
    EXPECT_TRUE(split);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(ShownText(store), JoinedText(reference));
}

// Ctrl+A and a key replaces the whole text, the blocks it removes kept as they were and brought
// back by an undo; mixed with typing merged into that step, edits over many lines, undo and redo,
// in a text of one block, texts of many, one that ends in an empty line and one line of many
// blocks. After each step the store holds the reference's text and bytes, its counts are those
// of a store given the same pieces at once, and its index finds what a walk over its blocks finds.
TEST(TextStoreEditing, SelectingAllAndTypingUndoAndRedoAsAPlainReference)
{
    std::mt19937 random(31);
    struct Text {
        const char* name;
        int lines;
        bool endsInEmptyLine;
        bool oneLongLine;
    };
    for (const Text& text : {Text{"one block", 20, false, false}, Text{"many blocks", 5000, false, false},
             Text{"many blocks ending in an empty line", 5000, true, false}, Text{"one line of many blocks", 1, false, true}}) {
        Reference reference;
        std::string bytes;
        for (int line = 0; line < text.lines; ++line) {
            std::string lineBytes = RandomLineBytes(random, random() % 6 == 0);
            if (text.oneLongLine)
                for (int i = 0; i < 1'200'000; ++i) lineBytes += i % 3 == 0 ? "A" : "\x88\x9f";
            reference.push_back({DecodeCp932(lineBytes), lineBytes, false});
            bytes += lineBytes + (line + 1 < text.lines ? "\r\n" : "");
        }
        if (text.endsInEmptyLine) {
            bytes += "\r\n";
            reference.push_back({});
        }
        TextStore store;
        store.Reset(std::string(bytes));
        ASSERT_EQ(store.BlockCount() > 1, text.lines > 20 || text.oneLongLine) << text.name;

        struct Step {
            TextEdit edit;
            Reference other;
            std::optional<TextChange> change;  // unless typing merged into it
        };
        std::vector<Step> undo;
        std::vector<Step> redo;
        bool merged = false;
        for (int step = 0; step < 80; ++step) {
            const std::string where = std::string(text.name) + " " + std::to_string(step);
            const unsigned kind = random() % 8;
            if (kind <= 1 && !undo.empty()) {
                Step last = std::move(undo.back());
                undo.pop_back();
                if (last.change) ASSERT_EQ(last.edit.Change(), *last.change) << where;
                last.edit.Undo();
                std::swap(reference, last.other);
                redo.push_back(std::move(last));
            } else if (kind == 2 && !redo.empty()) {
                Step last = std::move(redo.back());
                redo.pop_back();
                last.edit.Do();
                if (last.change) ASSERT_EQ(last.edit.Change(), *last.change) << where;
                std::swap(reference, last.other);
                undo.push_back(std::move(last));
            } else if (kind == 3 && !undo.empty() && redo.empty()) {
                // A key typed where the last step left the caret, merged into it where it can be.
                TextEdit next(store, undo.back().edit.End(), undo.back().edit.End(), u"k", TextEdit::Run::Typing);
                const LinePlace at = store.LinePlaceOf(undo.back().edit.End());
                next.Do();
                Reference before = reference;
                ReplaceInReference(reference, at.line, at.unit, at.line, at.unit, u"k");
                if (undo.back().edit.Merge(next)) {
                    undo.back().change.reset();
                    merged = true;
                } else {
                    undo.push_back({std::move(next), std::move(before), std::nullopt});
                }
            } else {
                const bool all = kind >= 4 && kind <= 5;
                std::size_t fromLine = all ? 0 : random() % reference.size();
                std::size_t toLine = all ? reference.size() - 1 : std::min(reference.size() - 1, fromLine + random() % 3000);
                const std::size_t fromColumn = all ? 0 : RandomColumn(random, reference[fromLine].text);
                std::size_t toColumn = all ? reference[toLine].text.size() : RandomColumn(random, reference[toLine].text);
                if (fromLine == toLine) toColumn = std::max(toColumn, fromColumn);
                const std::u16string units = all && random() % 2 == 0 ? u"a" : RandomUnits(random);
                const std::size_t fromOffset = OffsetIn(reference, fromLine, fromColumn);
                const TextChange change{fromOffset, OffsetIn(reference, toLine, toColumn) - fromOffset, WithLineFeeds(units).size()};
                Step done{
                    TextEdit(store, PlaceOf(store, fromLine, fromColumn), PlaceOf(store, toLine, toColumn), units, TextEdit::Run::Typing),
                    reference, change};
                done.edit.Do();
                ASSERT_EQ(done.edit.Change(), change) << where;
                ReplaceInReference(reference, fromLine, fromColumn, toLine, toColumn, units);
                undo.push_back(std::move(done));
                redo.clear();
            }

            ASSERT_EQ(ShownText(store), JoinedText(reference)) << where;
            ASSERT_EQ(store.LineCount(), reference.size()) << where;
            ExpectPiecesLaidOutWell(store);
            std::string written;
            const auto expected = ExpectedBytes(reference);
            if (const auto* expectedBytes = std::get_if<std::string>(&expected)) {
                ASSERT_FALSE(store.AppendBytes(written)) << where;
                ASSERT_EQ(written, *expectedBytes) << where;
            }
            const TextStore fresh = Afresh(store, bytes);
            ASSERT_EQ(store.ByteLengthBound(), fresh.ByteLengthBound()) << where;
            const WalkedPieces walked = WalkBlocks(store);
            ASSERT_EQ(store.PieceCount(), walked.pieces.size()) << where;
            std::vector<std::size_t> pieces = {walked.pieces.size() - 1};
            for (const std::size_t start : walked.blockStarts) pieces.insert(pieces.end(), {start, start > 0 ? start - 1 : 0});
            for (const std::size_t piece : pieces) {
                ASSERT_EQ(&store.Piece(piece), walked.pieces[piece]) << where << " " << piece;
                ASSERT_EQ(store.LineOfPiece(piece), walked.lineOf[piece]) << where << " " << piece;
                ASSERT_EQ(store.OffsetOf({piece, 0}), walked.offsetOf[piece]) << where << " " << piece;
                ASSERT_EQ(store.EstimatedRowsBefore(piece, 80), fresh.EstimatedRowsBefore(piece, 80)) << where << " " << piece;
            }
        }
        // Undoing every step brings back the bytes as they were read.
        while (!undo.empty()) {
            undo.back().edit.Undo();
            undo.pop_back();
        }
        ASSERT_EQ(Written(store), bytes) << text.name;
        EXPECT_TRUE(merged) << text.name;
    }
}

}  // namespace
