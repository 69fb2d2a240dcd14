#include "document/normalize_line_breaks.h"
#include "support/reference_normalize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Where two texts first differ, or npos: a failure names a place rather than printing megabytes.
std::size_t FirstDifference(std::string_view text, std::string_view expected)
{
    const auto [at, _] = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
    return text.size() == expected.size() && at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

class NormalizeLineBreaksTable : public testing::TestWithParam<Case> { };

TEST_P(NormalizeLineBreaksTable, GivesTheExpectedBytes)
{
    const Case& c = GetParam();
    EXPECT_EQ(NormalizeLineBreaks(c.input), c.expected);
    EXPECT_EQ(NormalizedLength(c.input), c.expected.size());
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeLineBreaksTable,
    testing::Values(Case{"LoneLfBecomesCrLf", "a\nb", "a\r\nb"}, Case{"LoneCrBecomesCrLf", "a\rb", "a\r\nb"},
        Case{"CrBeforeCrLfIsTwoLineEnds", "\r\r\n", "\r\n\r\n"}, Case{"LfThenCrIsTwoLineEnds", "\n\r", "\r\n\r\n"},
        Case{"CrLfStaysOneLineEnd", "a\r\nb\r\n", "a\r\nb\r\n"}, Case{"NoLineEndsUnchanged", "\x82\xA0\x82\xA2", "\x82\xA0\x82\xA2"},
        Case{"Empty", "", ""}, Case{"LfAfterLeadByteIsPartOfTheCharacter", "\x81\n", "\x81\n"},
        Case{"CrAfterLeadByteIsPartOfTheCharacter", "\x81\r\n", "\x81\r\r\n"},
        Case{"LeadByteAsSecondByteDoesNotLeadTheLf", "\x81\x81\n", "\x81\x81\r\n"},
        Case{"ThreeLeadBytesLeadTheLf", "\x81\x81\x81\n", "\x81\x81\x81\n"}, Case{"LeadByteAtTheEndIsCopiedAlone", "a\n\x81", "a\r\n\x81"},
        Case{"NulIsAnOrdinaryByte", "a\0\nb"s, "a\0\r\nb"s}, Case{"LoneEndsAtBothEdges", "\nabc\r", "\r\nabc\r\n"},
        Case{"LongJapaneseLineWithLfAfterHalfWidthKana", std::string(40, '\xE0') + "\xB1\n", std::string(40, '\xE0') + "\xB1\r\n"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(NormalizeLineBreaks, WithoutLeadBytesEveryLfIsALineEnd)
{
    const auto singleByte = LeadByteSet::ForCodePage(1252);
    EXPECT_EQ(NormalizeLineBreaks("\x81\n", singleByte), "\x81\r\n");
}

TEST(NormalizeLineBreaks, AgreesWithThePlainWalkOnRandomBytes)
{
    std::mt19937 random(20261215);
    // Few distinct byte values, so that line ends and lead runs of every length meet often.
    const std::string alphabet = "\r\n\r\na\x81\x82\xE0\xFC\x40\xA0\x9F\0"s;
    for (int round = 0; round < 20000; ++round) {
        std::string input(random() % 300, ' ');
        for (auto& byte : input) byte = alphabet[random() % alphabet.size()];
        const std::string expected = ReferenceNormalize(input, DatLeadBytes());
        ASSERT_EQ(NormalizeLineBreaks(input), expected) << testing::PrintToString(input);
        ASSERT_EQ(NormalizeLineBreaks(expected), expected) << "normalising twice changed " << testing::PrintToString(input);
    }
}

// Long texts are worked through in pieces; a line end, a lead run or the first change may fall
// anywhere among them, and most of a text usually needs no change.
TEST(NormalizeLineBreaks, AgreesWithThePlainWalkOnLongTexts)
{
    std::mt19937 random(932);
    // Whole characters and CR LF pairs, which need no change, with a lead byte before a CR too.
    const std::string characters[] = {"\r\n", "a", "\x82\xA0", "\x81\x81", "\xE0\x40", "\xA0", "\x9F\xFC", "\xFC\r"};
    const std::string rare = "\r\n\x81\r\x81\n"s;
    for (int round = 0; round < 60; ++round) {
        std::string input;
        for (std::size_t size = 40000 + random() % 30000; input.size() < size;) input += characters[random() % std::size(characters)];
        // A CR LF pair cut apart by a lead byte before it, or a lone CR or LF, here and there.
        for (int odd = random() % 4; odd > 0; --odd) input.replace(random() % (input.size() - 2), 2, rare, 2 * (random() % 3), 2);
        const std::string expected = ReferenceNormalize(input, DatLeadBytes());
        ASSERT_EQ(FirstDifference(NormalizeLineBreaks(input), expected), std::string_view::npos) << "round " << round;
        ASSERT_EQ(FirstDifference(TakeNormalized(std::string(input)), expected), std::string_view::npos) << "round " << round;
        ASSERT_EQ(NormalizedLength(input), expected.size()) << "round " << round;
    }
}

// Stretches with many lone line ends, close together too, and stretches with none follow each
// other, so that pieces of either kind come after pieces of either kind.
TEST(NormalizeLineBreaks, AgreesWithThePlainWalkOnLongTextsOfMixedLineEnds)
{
    std::mt19937 random(31);
    const std::vector<std::string> alike[] = {
        {"\r\n", "a", "\x82\xA0", "\x81\n", "\xA0"},
        {"\n", "\r", "\r\n", "\n\n\n\n", "\r\r\r", "a", "\x82\xA0", "\x81\r", "\xFC\n", "\xA0"},
    };
    for (int round = 0; round < 30; ++round) {
        std::string input;
        const std::size_t size = round == 0 ? std::size_t{9} << 20 : 40000 + random() % 40000;
        for (int kind = random() % 2; input.size() < size; kind = 1 - kind) {
            const auto& characters = alike[kind];
            for (const std::size_t stretch = input.size() + random() % 30000; input.size() < stretch;)
                input += characters[random() % characters.size()];
        }
        const std::string expected = ReferenceNormalize(input, DatLeadBytes());
        ASSERT_EQ(FirstDifference(NormalizeLineBreaks(input), expected), std::string_view::npos) << "round " << round;
        ASSERT_EQ(FirstDifference(TakeNormalized(std::string(input)), expected), std::string_view::npos) << "round " << round;
        ASSERT_EQ(NormalizedLength(input), expected.size()) << "round " << round;
    }
}

}  // namespace
