// A text read is looked through and cut into pieces a stretch of 1 MiB at a time on every core;
// each result is compared with the whole-text functions done on one thread, with the bytes that
// matter (a NUL, a lone CR or LF, a CR LF, a lead byte and its second byte) placed across the
// edges of the stretches and at the text's first and last byte.
#include "document/dat_file.h"
#include "document/normalize_line_breaks.h"
#include "editor/store/piece_cutter.h"
#include "editor/store/text_store.h"
#include "support/scratch_folder.h"
#include "support/system_call_spy.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::size_t Stretch = std::size_t{1} << 20;

// Lines of ASCII and of two-byte characters whose both bytes are lead bytes (so runs of lead
// bytes reach across the edges), CR LF between them.
std::string LinesOfText(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        const unsigned length = 1 + random() % 90;
        for (unsigned i = 0; i < length; ++i) {
            if (random() % 3 == 0)
                text += static_cast<char>('a' + random() % 26);
            else
                text += {'\x88', static_cast<char>(0x9F + random() % 0x5E)};
        }
        text += "\r\n";
    }
    text.resize(size);
    return text;
}

struct EdgeCase {
    const char* name;
    std::string bytes;  // written over the text at each place
    std::ptrdiff_t before;  // how far before the place they start
};

// Every case at each edge between stretches, and at the text's first and last bytes.
std::vector<std::pair<std::string, std::string>> TextsWithEdgeCases(std::size_t size)
{
    const EdgeCase cases[] = {
        {"a NUL as an edge's first byte", std::string(1, '\0'), 0},
        {"a NUL as the byte before an edge", std::string(1, '\0'), 1},
        {"a lone CR before an edge", "a\r", 1},
        {"a lone CR as an edge's first byte", "a\rb", 1},
        {"a lone LF as an edge's first byte", "a\nb", 1},
        {"a CR LF across an edge", "a\r\nb", 2},
        {"a lone CR then a NUL across an edge", std::string("a\r\0", 3), 2},
        {"a lead byte before an edge and an LF after it", "a\x82\nb", 2},
        {"a lead byte before an edge and a CR LF after it", "a\x82\r\nb", 2},
        {"an odd run of lead bytes ending at an edge, then CR LF", "a\x88\x88\x88\r\nb", 4},
        {"an even run of lead bytes ending at an edge, then LF", "a\x88\x88\x88\x88\nb", 5},
        {"a lead byte and a NUL across an edge", std::string("a\x82\0", 3), 2},
        {"a CR LF whose LF is the byte before an edge", "a\r\n", 2},
    };
    std::vector<std::pair<std::string, std::string>> texts;
    for (const EdgeCase& c : cases) {
        std::string text = LinesOfText(size, 7);
        for (std::size_t edge = Stretch; edge < size; edge += Stretch)
            text.replace(edge - static_cast<std::size_t>(c.before), c.bytes.size(), c.bytes);
        texts.emplace_back(c.name, text);
    }
    for (const char* bytes : {"\r", "\n", "\x82"}) {
        std::string first = LinesOfText(size, 8);
        first[0] = bytes[0];
        std::string last = first;
        last.back() = bytes[0];
        texts.emplace_back(std::string("first byte ") + std::to_string(bytes[0]), first);
        texts.emplace_back(std::string("last byte ") + std::to_string(bytes[0]), last);
    }
    std::string firstNul = LinesOfText(size, 9);
    firstNul[0] = '\0';
    texts.emplace_back("a NUL as the first byte", firstNul);
    std::string lastNul = LinesOfText(size, 9);
    lastNul.back() = '\0';
    texts.emplace_back("a NUL as the last byte", lastNul);
    std::string oneLine;
    for (std::size_t i = 0; oneLine.size() < size; ++i) oneLine += i % 5 == 0 ? "x" : "\x88\x9f";
    oneLine.resize(size);
    texts.emplace_back("one line over every stretch", oneLine);
    texts.emplace_back("lead bytes only", std::string(size, '\x88'));
    return texts;
}

TEST(TakeNormalizedUpToNul, GivesWhatCuttingAtTheFirstNulAndTakeNormalizedGive)
{
    for (const std::size_t size : {3 * Stretch + 777, 2 * Stretch, Stretch - 5}) {
        for (const auto& [name, text] : TextsWithEdgeCases(size)) {
            std::string cut = text;
            const std::size_t nul = std::strlen(cut.c_str());
            cut.resize(nul);
            const std::string expected = TakeNormalized(std::move(cut));
            const NormalizedUpToNul read = TakeNormalizedUpToNul(std::string(text));
            ASSERT_TRUE(read.text == expected) << name << ", " << size << " bytes: " << read.text.size() << " against " << expected.size();
            EXPECT_EQ(read.nul, nul < text.size() ? std::optional<std::size_t>(nul) : std::nullopt) << name << ", " << size;
        }
    }
}

using Cut = std::tuple<std::size_t, std::size_t, bool>;

TEST(TextStoreReset, CutsAsCutIntoPiecesDoesAndCountsEachBlocksUnits)
{
    for (const std::size_t size : {3 * Stretch + 777, 2 * Stretch}) {
        for (auto [name, text] : TextsWithEdgeCases(size)) {
            std::vector<Cut> expected;
            const std::size_t length = CutIntoPieces(
                text, [&](std::size_t offset, std::size_t bytes, bool endsLine) { expected.emplace_back(offset, bytes, endsLine); });
            TextStore store;
            store.Reset(std::string(text));
            ASSERT_EQ(store.BytesAsRead().size(), length) << name;
            std::vector<Cut> pieces;
            std::size_t shown = 0;
            std::size_t piece = 0;
            for (std::size_t block = 0; block < store.BlockCount(); ++block) {
                ASSERT_FALSE(store.PiecesOfBlock(block).empty()) << name << ", block " << block;
                // A block's count is taken from what the blocks before it counted.
                ASSERT_EQ(store.OffsetOf({piece, 0}), shown) << name << ", block " << block;
                for (const TextPiece& p : store.PiecesOfBlock(block)) {
                    pieces.emplace_back(p.Offset(), p.ByteLength(), p.EndsLine());
                    shown += store.ShownLength(p);
                    ++piece;
                }
            }
            ASSERT_TRUE(pieces == expected) << name << ", " << size << " bytes: " << pieces.size() << " pieces against " << expected.size();
        }
    }
}

// The first read finds the file changed (another program wrote it meanwhile), so it is read
// again: the text is the new content's, cut at its NUL and normalised as a whole-text read would.
TEST(LoadDatFile, AFileChangedWhileReadIsReadAgainWholeAcrossItsStretches)
{
    ScratchFolder folder;
    const std::string path = folder.File("a.dat");
    WriteBytes(path, LinesOfText(3 * Stretch, 11));
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), longAgo, 0);
    std::string second = LinesOfText(3 * Stretch + 100, 12);
    second[Stretch] = '\n';  // a lone LF as a stretch's first byte
    second[2 * Stretch - 2] = 'a';
    second[2 * Stretch - 1] = '\r';
    second[2 * Stretch] = '\0';
    second[2 * Stretch + 1] = '\n';

    SystemCallSpy spy;
    spy.afterRead = [&](int reads) {
        if (reads == 2) WriteBytes(path, second);
    };
    TestEditor editor("kept");
    const std::optional<NulByte> nul = LoadDatFile(path, editor);
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->offset, 2 * Stretch);
    const std::string expected = TakeNormalized(second.substr(0, 2 * Stretch));
    EXPECT_TRUE(editor.text == expected) << editor.text.size() << " against " << expected.size();
    EXPECT_EQ(editor.text.substr(expected.size() - 2), "\r\n");  // the CR before the NUL, made a line end
}

}  // namespace
