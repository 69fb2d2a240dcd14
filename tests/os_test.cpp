/*
 * Checks path folding, reading a file that changes on disk, trimming of system error texts, lead
 * byte sets and block scanning. Most tests hold a call against a fixed answer. The scanner test
 * has none: it takes the SSE2 masks as the expected ones and gives both scanners the same
 * pseudo-random blocks, from a fixed seed so that a failure comes back on the next run.
 */
#include "cp932/byte_blocks.h"
#include "os/file_reader.h"
#include "os/full_path.h"
#include "cp932/lead_bytes.h"
#include "os/system_error_text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

TEST(FullPathName, IsAbsoluteAndFoldedByNameAlone)
{
    // The last two cases are relative, so what they must give depends on the directory the test
    // was started in.
    const std::string here = std::filesystem::current_path().string();
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/a/b.dat", "/a/b.dat"},
        {"/a//./b/../c.dat", "/a/c.dat"},
        {"/../a.dat", "/a.dat"},
        {"/", "/"},
        {"/a/", "/a/"},
        {"x.dat", here + "/x.dat"},
        {"./sub/../x.dat", here + "/x.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(FullPathName(c.path), c.expected) << c.path;
}

TEST(FileReader, ReadAllSaysTheFileChangedSinceItWasOpenedAndGivesItsSizeNow)
{
    ScratchFolder folder;
    const std::string path = folder.File("a.dat");
    WriteBytes(path, "former");
    FileReader file(path);
    WriteBytes(path, "the second");
    // ReadAll is given no length, so the buffer must hold Size() bytes beforehand: 6 for "former".
    // After the failed read Size() is 10, and the buffer has to grow before the second try.
    std::string bytes(file.Size(), '\0');
    EXPECT_FALSE(file.ReadAll(bytes.data()));
    ASSERT_EQ(file.Size(), 10u);
    bytes.resize(file.Size());
    EXPECT_TRUE(file.ReadAll(bytes.data()));
    EXPECT_EQ(bytes, "the second");
}

TEST(CutSystemText, DropsTrailingBlanksControlsAndFullStops)
{
    EXPECT_EQ(CutSystemText("Access is denied.\r\n"), "Access is denied");
    EXPECT_EQ(CutSystemText("Done. . \t"), "Done");
    EXPECT_EQ(CutSystemText("Keeps (this)!"), "Keeps (this)!");
    EXPECT_EQ(CutSystemText("\x01."), "");
}

TEST(CutSystemText, KeepsAtMost255BytesOfWholeCharacters)
{
    EXPECT_EQ(CutSystemText(std::string(300, 'a')), std::string(255, 'a'));
    // 85 three-byte characters make 255 bytes; the 86th would straddle the cut and goes whole.
    std::string japanese;
    for (int i = 0; i < 90; ++i) japanese += "あ";
    EXPECT_EQ(CutSystemText(japanese).size(), 255u);
    // The leading a moves each character on by one byte: 84 of them end at 1 + 84 * 3 = 253, and
    // the 85th would end at 256.
    EXPECT_EQ(CutSystemText("a" + japanese).size(), 253u);
}

TEST(SystemErrorText, IsTheCLibrarysText)
{
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST(LeadByteSet, Shift_JisHasTwoRangesAndASingleByteCodePageNone)
{
    const auto shiftJis = LeadByteSet::ForCodePage(932);
    const auto western = LeadByteSet::ForCodePage(1252);
    // The counter is wider than a byte: an unsigned char never reaches 256, so the loop would not
    // end.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool expected = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(shiftJis.Contains(static_cast<unsigned char>(byte)), expected) << byte;
        EXPECT_FALSE(western.Contains(static_cast<unsigned char>(byte)));
    }
}

#ifdef __x86_64__
// Texts are scanned with AVX2 where the processor has it, and with SSE2 elsewhere.
TEST(BlockScanner, Avx2GivesTheSameMasksAsSse2)
{
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 here";
    for (const auto& leadBytes : {LeadByteSet::ForCodePage(932), LeadByteSet::ForCodePage(1252)}) {
        const BlockScanner sse2(leadBytes);
        const Avx2BlockScanner avx2(leadBytes);
        std::mt19937 random(64);
        for (int round = 0; round < 2000; ++round) {
            char block[BlockSize];
            // Even rounds take any byte value; odd rounds draw from nine, so that line ends and
            // the edges of the lead byte ranges come up often. The "a" is a literal of its own
            // because \xFDa would read as one escape.
            for (char& byte : block)
                byte = static_cast<char>(round % 2 == 0 ? random()
                                                        : "\r\n\x81\x9F\xA0\xE0\xFC\xFD"
                                                          "a"[random() % 9]);
            const BlockMasks expected = sse2.MasksOf(block);
            const BlockMasks masks = avx2.MasksOf(block);
            ASSERT_EQ(masks.lead, expected.lead);
            ASSERT_EQ(masks.cr, expected.cr);
            ASSERT_EQ(masks.lf, expected.lf);
            ASSERT_EQ(masks.nul, expected.nul);
        }
    }
}
#endif

}  // namespace
