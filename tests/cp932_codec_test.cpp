#include "cp932/cp932_codec.h"
#include "support/iconv_oracle.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::string_literals;

bool IsLead(unsigned byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

char16_t Mark(unsigned char byte)
{
    return static_cast<char16_t>(FirstByteMark + byte);
}

std::string Encode(std::u16string_view text)
{
    std::string bytes;
    const auto unencodable = EncodeCp932(text, bytes);
    EXPECT_FALSE(unencodable) << "unencodable U+" << std::hex << static_cast<std::uint32_t>(unencodable->character);
    return bytes;
}

TEST(DecodeCp932, EverySingleByteAsIconvOrAsItsMark)
{
    for (unsigned byte = 1; byte < 256; ++byte) {
        if (IsLead(byte)) continue;
        const std::string bytes(1, static_cast<char>(byte));
        const auto expected = byte == '\r' || byte == '\n' ? std::optional<char32_t>() : IconvDecodeOne(bytes);
        const std::u16string decoded = DecodeCp932(bytes);
        EXPECT_EQ(decoded, std::u16string(1, expected ? static_cast<char16_t>(*expected) : Mark(byte))) << std::hex << byte;
    }
}

TEST(DecodeCp932, EveryPairAsIconvOrAsTwoMarks)
{
    int characters = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(lead)) continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const auto expected = IconvDecodeOne(pair);
            const std::u16string wanted
                = expected ? std::u16string(1, static_cast<char16_t>(*expected)) : std::u16string{Mark(lead), Mark(trail)};
            ASSERT_EQ(DecodeCp932(pair), wanted) << std::hex << lead << " " << trail;
            characters += expected ? 1 : 0;
        }
    }
    EXPECT_GT(characters, 9000);  // the JIS rows, the NEC and IBM extensions and the user-defined area
}

TEST(DecodeCp932, AllPairsInOneTextAsEachAlone)
{
    std::string all;
    std::u16string expected;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(lead)) continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            all += pair;
            expected += DecodeCp932(pair);
        }
        all += "a\r\n";  // and an odd byte, so that pairs straddle the blocks the decoder scans
        expected += u"a\n";
    }
    EXPECT_EQ(DecodeCp932(all), expected);
}

TEST(EncodeCp932, EveryCharacterAsIconvOrRefused)
{
    for (char32_t character = 1; character < 0x10000; ++character) {
        if (character >= 0xD800 && character < 0xE000) continue;
        if (character == u'\n' || character == u'\r' || character == 0x2028 || character == 0x2029) continue;
        if (character > FirstByteMark && character <= FirstByteMark + 0xFF) {
            ASSERT_FALSE(IconvEncode(character)) << "a byte mark is a character of the code page";
            continue;
        }
        std::string bytes;
        const auto unencodable = EncodeCp932(std::u16string(1, static_cast<char16_t>(character)), bytes);
        const auto expected = IconvEncode(character);
        if (expected)
            ASSERT_EQ(bytes, *expected) << std::hex << static_cast<std::uint32_t>(character);
        else
            ASSERT_TRUE(unencodable) << std::hex << static_cast<std::uint32_t>(character);
    }
}

TEST(ReadBackCp932, EveryCharacterAsIconvReadsTheCodeItWrites)
{
    int readOtherwise = 0;
    for (char32_t character = 1; character < 0x10000; ++character) {
        if (character >= 0xD800 && character < 0xE000) continue;
        const std::u16string unit(1, static_cast<char16_t>(character));
        const std::u16string reading = ReadBackCp932(unit);
        if (IsByteMark(unit[0])) {
            ASSERT_EQ(reading, unit) << "a mark is to read back as itself";
            continue;
        }
        if (character == u'\n' || character == u'\r' || character == 0x2028 || character == 0x2029) {
            ASSERT_EQ(reading, u"\n");
            continue;
        }
        const auto code = IconvEncode(character);
        const auto read = code ? IconvDecodeOne(*code) : std::optional<char32_t>(character);
        ASSERT_TRUE(read) << std::hex << static_cast<std::uint32_t>(character);
        ASSERT_EQ(reading, std::u16string(1, static_cast<char16_t>(*read))) << std::hex << static_cast<std::uint32_t>(character);
        readOtherwise += *read != character ? 1 : 0;
    }
    EXPECT_EQ(ReadBackCp932(u"\u301C\u00A5"), u"\uFF5E\\");
    EXPECT_GT(readOtherwise, 5);  // WAVE DASH, YEN SIGN and their kind
}

struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
};

class Cp932RoundTrip : public testing::TestWithParam<Case> { };

TEST_P(Cp932RoundTrip, DecodesAsExpectedAndWritesTheSameTextBack)
{
    const Case& c = GetParam();
    EXPECT_EQ(DecodeCp932(c.bytes), c.text);
    EXPECT_EQ(DecodeCp932(Encode(c.text)), c.text);
}

INSTANTIATE_TEST_SUITE_P(HardBytes, Cp932RoundTrip,
    testing::Values(Case{"CrLfIsTheLineBreak", "a\r\nb\r\n", u"a\nb\n"},
        Case{"LoneCrAndLoneLfAreMarks", "a\rb\nc\n\r", u"a\uF70Db\uF70Ac\uF70A\uF70D"},
        Case{"LeadByteBeforeLfIsNoLineBreak", "\x81\n\x81\r\r\n", u"\uF781\uF70A\uF781\uF70D\n"},
        Case{"InvalidPairIsTwoMarks", "\x81\x20\x85\x40", u"\uF781\uF720\uF785\uF740"},
        Case{"LeadByteTakesALeadByteAsItsSecond", "\x85\x81\x40", u"\uF785\uF781@"}, Case{"LoneLeadByteAtTheEnd", "a\xE0", u"a\uF7E0"},
        Case{"BytesThatAreNoCharacter", "\x80\xA0\xFD\xFE\xFF", u"\uF780\uF7A0\uF7FD\uF7FE\uF7FF"},
        Case{"ControlBytesStayThemselves", "\x01\x1A\x1C\x7F\t", u"\u0001\u001A\u001C\u007F\t"},
        Case{"HalfWidthKatakana", "\xB1\xDF", u"\uFF71\uFF9F"}, Case{"UserDefinedArea", "\xF0\x40\xF9\xFC", u"\uE000\uE757"},
        Case{"DuplicatesOfTheNecAndIbmRows", "\xED\x40\r\n\xFA\x5C\r\n\x87\x54\r\n\xFA\x4A", u"纊\n纊\nⅠ\nⅠ"},
        Case{"ThreeCodesOfNotSign", "\x81\xCA\xEE\xF9\xFA\x54", u"￢￢￢"}, Case{"Empty", "", u""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Written back, a decoded text reads as itself: marks stay marks and characters characters.
TEST(Cp932RoundTrip, RandomBytesDecodeToATextThatWritesBackAsItself)
{
    std::mt19937 random(932);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 300, ' ');  // past several blocks of 64 bytes
        for (auto& byte : bytes) {
            // Mostly lead bytes and line ends, so that pairs, marks and breaks meet often.
            const unsigned kind = random() % 4;
            const unsigned value = kind == 0 ? "\r\n"[random() % 2] : kind == 1 ? 0x81 + random() % 124 : 1 + random() % 255;
            byte = static_cast<char>(value);
        }
        const std::u16string text = DecodeCp932(bytes);
        ASSERT_EQ(DecodeCp932(Encode(text)), text) << testing::PrintToString(bytes);
        ASSERT_LE(text.size(), bytes.size());
    }
}

// The count without decoding against decoding: random bytes, mostly lead bytes and line ends so
// that pairs that are characters, pairs that are not, lone CR and LF beside lead bytes and a
// lead byte at a block's end or the text's end meet often; every pair alone against iconv, and
// all of them in one text, where whole blocks are counted; Japanese text.
TEST(DecodedLength, AsManyUnitsAsDecodingGives)
{
    std::mt19937 random(1932);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(round % 100 == 0 ? 5000 + random() % 5000 : random() % 300, ' ');
        for (auto& byte : bytes) {
            const unsigned kind = random() % 5;
            const unsigned value = kind == 0 ? "\r\n"[random() % 2] : kind <= 2 ? 0x81 + random() % 124 : 1 + random() % 255;
            byte = static_cast<char>(value);
        }
        ASSERT_EQ(DecodedLength(bytes), DecodeCp932(bytes).size()) << testing::PrintToString(bytes);
    }
    // Every pair alone against iconv: one unit where it reads a character, two marks otherwise.
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(lead)) continue;
        for (unsigned trail = 1; trail < 256; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(DecodedLength(pair), IconvDecodeOne(pair) ? 1u : 2u) << std::hex << lead << " " << trail;
        }
    }
    std::string all;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        for (unsigned trail = 1; trail < 256; ++trail) all += {static_cast<char>(lead), static_cast<char>(trail)};
        all += "a\r\n";
    }
    for (std::size_t start = 0; start < 3; ++start) {
        const std::string_view text = std::string_view(all).substr(start);
        ASSERT_EQ(DecodedLength(text), DecodeCp932(text).size()) << start;
    }
    std::string japanese;
    while (japanese.size() < 100000)
        japanese += random() % 20 == 0 ? "\r\n"s : std::string{'\x82', static_cast<char>(0x9F + random() % 83)};
    for (const std::size_t cut : {std::size_t{63}, std::size_t{64}, std::size_t{65}, japanese.size() - 1, japanese.size()}) {
        const std::string_view text = std::string_view(japanese).substr(0, cut);
        EXPECT_EQ(DecodedLength(text), DecodeCp932(text).size()) << cut;
    }
}

// Mostly ASCII, as most DAT files are, which is decoded a block at a time; the rarer pieces
// fall at every place in and between blocks. Some texts are long and the rarer pieces very
// rare in them, so that pieces of 16 KiB with none and with some follow each other.
TEST(DecodeCp932, MostlyAsciiTexts)
{
    struct Piece {
        std::string bytes;
        std::u16string text;
    };
    // ED40 is another code of 纊 than the one iconv chooses.
    const Piece pieces[] = {{"\r\n", u"\n"}, {"\rx", u"\uF70Dx"}, {"\n", u"\uF70A"}, {"\x82\xA0", u"あ"}, {"\xED\x40", u"纊"},
        {std::string(1, '\0'), std::u16string(1, u'\0')}};
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        std::u16string expected;
        const bool longText = round % 30 == 0;
        const unsigned rarePerMillion = longText ? 50 : 40000;
        for (std::size_t size = longText ? 40000 + random() % 30000 : random() % 1500; bytes.size() < size;) {
            const unsigned kind = random() % 1000000;
            const Piece letter{std::string(1, static_cast<char>(' ' + random() % 95)), u""};
            const Piece& piece = kind < 60000 ? pieces[0] : kind < 60000 + rarePerMillion ? pieces[1 + kind % 5] : letter;
            bytes += piece.bytes;
            expected += piece.text.empty() ? std::u16string(1, static_cast<char16_t>(piece.bytes[0])) : piece.text;
        }
        std::u16string text(bytes.size(), u'\0');
        text.resize(DecodeCp932(bytes, text.data()));
        ASSERT_EQ(text, expected) << "round " << round;
    }
}

// A text of many megabytes is written out past the cache, in part; it decodes as its lines do
// one by one. Stretches of plain ASCII lines alternate with stretches of Japanese ones.
TEST(DecodeCp932, LargeTextsAsTheirLinesApart)
{
    std::mt19937 random(8);
    std::vector<std::string> lines;
    std::size_t size = 0;
    while (size < (std::size_t{9} << 20)) {
        const bool japanese = size / 40000 % 2 == 1;
        std::string line;
        for (std::size_t length = random() % 120; line.size() < length;) {
            const unsigned kind = random() % 1000;
            if (!japanese || kind < 300)
                line += static_cast<char>(' ' + random() % 95);
            else if (kind < 997)
                line += {'\x82', static_cast<char>(0x9F + random() % 83)};
            else
                line += kind == 997 ? "\xED\x40" : kind == 998 ? "\rx" : "\n";  // another code of 纊, lone line ends
        }
        size += line.size() + 2;
        lines.push_back(std::move(line));
    }
    std::string bytes;
    std::u16string expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i] + "\r\n";
        expected += DecodeCp932(lines[i]) + u"\n";
    }
    ASSERT_EQ(DecodeCp932(bytes), expected);
}

TEST(EncodeCp932, WritesTheCodesIconvChooses)
{
    // Characters with several codes: NEC-selected IBM 纊 (ED40, FA5C), IBM Ⅰ (8754, FA4A), ￢.
    EXPECT_EQ(Encode(u"纊Ⅰ￢"), *IconvEncode(U'纊') + *IconvEncode(U'Ⅰ') + *IconvEncode(U'￢'));
}

TEST(EncodeCp932, RefusesWhatTheCodePageCannotHoldAndSaysWhere)
{
    const struct {
        std::u16string text;
        Unencodable expected;
    } cases[] = {
        {u"abc\ndé", {2, 2, U'é'}},
        {u"日本\u2029語😀x", {2, 2, U'😀'}},
        {std::u16string{u'a', char16_t{0xD800}, u'b'}, {1, 2, 0xD800}},
        {u"\uF700", {1, 1, 0xF700}},  // the mark of a NUL byte, which a text never holds
        {std::u16string(u"x\0", 2), {1, 2, 0}},
    };
    for (const auto& c : cases) {
        std::string bytes;
        const auto unencodable = EncodeCp932(c.text, bytes);
        ASSERT_TRUE(unencodable) << testing::PrintToString(c.text);
        EXPECT_EQ(unencodable->line, c.expected.line);
        EXPECT_EQ(unencodable->column, c.expected.column);
        EXPECT_EQ(static_cast<std::uint32_t>(unencodable->character), static_cast<std::uint32_t>(c.expected.character));
    }
}

// Mostly ASCII, which is encoded a chunk at a time; line breaks and other characters fall at
// every place in and between chunks, and a character the code page cannot hold is found
// wherever it stands.
TEST(EncodeCp932, MostlyAsciiTexts)
{
    struct Piece {
        std::u16string text;
        std::string bytes;
    };
    const Piece pieces[]
        = {{u"\n", "\r\n"}, {u"\r", "\r\n"}, {u"\u2028", "\r\n"}, {u"あ", "\x82\xA0"}, {u"\uF781", "\x81"}, {u"\uFF71", "\xB1"}};
    std::mt19937 random(932);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        std::string expected;
        // Some texts are long, past the pieces of 4096 units the encoder takes at a time, and
        // some mostly other than ASCII, so that long runs of other characters cross them.
        const unsigned asciiShare = round % 3 == 0 ? 20 : 180;
        for (std::size_t size = round % 20 == 0 ? 5000 + random() % 15000 : random() % 1500; text.size() < size;) {
            const unsigned kind = random() % 200;
            if (kind < asciiShare) {
                const char letter = static_cast<char>(' ' + random() % 95);
                text += static_cast<char16_t>(letter);
                expected += letter;
            } else {
                const Piece& piece = pieces[kind % std::size(pieces)];
                text += piece.text;
                expected += piece.bytes;
            }
        }
        std::string bytes;
        ASSERT_FALSE(EncodeCp932(text, bytes)) << "round " << round;
        ASSERT_EQ(bytes, expected) << "round " << round;

        if (text.empty()) continue;
        const std::size_t at = random() % text.size();
        text[at] = u'é';
        const std::u16string before = text.substr(0, at);
        std::size_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == u'\n' || before[i] == u'\r' || before[i] == u'\u2028') {
                ++line;
                lineStart = i + 1;
            }
        }
        bytes.clear();
        const auto unencodable = EncodeCp932(text, bytes);
        ASSERT_TRUE(unencodable) << "round " << round;
        ASSERT_EQ(unencodable->line, line) << "round " << round;
        ASSERT_EQ(unencodable->column, at - lineStart + 1) << "round " << round;
    }
}

TEST(EncodeCp932, EveryKindOfLineBreakIsCrLf)
{
    EXPECT_EQ(Encode(u"a\nb\rc\u2028d\u2029e"), "a\r\nb\r\nc\r\nd\r\ne");
}

}  // namespace
