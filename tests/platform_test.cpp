/*
 * Checks path folding, trimming of system error texts, lead byte sets, the vector code for
 * scanning, gathering and packing bytes, and the backing of a buffer with memory. Vector versions
 * are compared with the SSE2 or portable one on pseudo-random input from fixed seeds, and tests
 * whose instructions the processor lacks are skipped. The gathering test also works out each pair
 * by itself, so that two versions wrong in the same way would still fail.
 */
#include "platform/byte_blocks.h"
#include "platform/byte_pairs.h"
#include "platform/fresh_room.h"
#include "platform/full_path.h"
#include "platform/lead_bytes.h"
#include "platform/system_error_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(FullPathName, IsAbsoluteAndFoldedByNameAlone)
{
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
    // Nothing here creates /a or sub, so the folding cannot lean on what is on the disk.
    for (const auto& c : cases) EXPECT_EQ(FullPathName(c.path), c.expected) << c.path;
}

TEST(CutSystemText, DropsTrailingBlanksControlsAndFullStops)
{
    EXPECT_EQ(CutSystemText("Access is denied.\r\n"), "Access is denied");
    // Tab, blank and full stop are cut in any order until another character is met, here the e.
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
    for (unsigned byte = 0; byte < 256; ++byte) {
        // The bytes between the ranges, 0xA0 to 0xDF, are no lead bytes: the half-width katakana,
        // one byte each, lie there.
        const bool expected = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(shiftJis.Contains(static_cast<unsigned char>(byte)), expected) << byte;
        EXPECT_FALSE(western.Contains(static_cast<unsigned char>(byte)));
    }
}

#ifdef __x86_64__
// Texts are scanned with AVX-512 or AVX2 where the processor has it, and with SSE2 elsewhere.
TEST(BlockScanner, WiderScansGiveTheSameMasksAsSse2)
{
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 here";
    for (const auto& leadBytes : {LeadByteSet::ForCodePage(932), LeadByteSet::ForCodePage(1252)}) {
        const BlockScanner sse2(leadBytes);
        const Avx2BlockScanner avx2(leadBytes);
        std::mt19937 random(64);
        for (int round = 0; round < 2000; ++round) {
            char block[BlockSize];
            // 0xA0 and 0xFD lie just past the ends of the two lead byte ranges, where a comparison
            // off by one would show. The literal is split before the a, which would otherwise
            // count as a hex digit of \xFD.
            for (char& byte : block) byte = static_cast<char>(round % 2 == 0 ? random() : "\r\n\x81\x9F\xA0\xE0\xFC\xFD" "a"[random() % 9]);
            const BlockMasks expected = sse2.MasksOf(block);
            std::vector<BlockMasks> wider{avx2.MasksOf(block)};
            // The AVX-512 scanner is made and run only behind this check, since its instructions
            // would stop the program on a processor without them.
            if (HasAvx512Bytes()) wider.push_back(Avx512BlockScanner(leadBytes).MasksOf(block));
            for (const BlockMasks& masks : wider) {
                ASSERT_EQ(masks.lead, expected.lead);
                ASSERT_EQ(masks.cr, expected.cr);
                ASSERT_EQ(masks.lf, expected.lf);
                ASSERT_EQ(masks.high, expected.high);
            }
        }
    }
}

// Characters' bytes are gathered with AVX-512 where the processor has it, and portably elsewhere.
TEST(GatherBytePairs, Avx512AndPortableGiveTheSamePairs)
{
    using namespace byte_pairs_detail;
    if (!HasAvx512Compress()) GTEST_SKIP() << "no AVX-512 with compressing here";
    std::mt19937 random(932);
    for (int round = 0; round < 200; ++round) {
        const std::size_t blocks = 1 + random() % MaximumPairBlocks;
        // One byte more than the blocks hold, because a mark on the last byte pairs it with the
        // byte after it.
        std::string bytes(blocks * BlockSize + 1, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        std::vector<std::uint64_t> marks(blocks);
        // One round in four marks every byte and one marks none. The others AND two random words,
        // which leaves about a quarter of the bits set; each word is put together from two draws,
        // as mt19937 gives 32 bits at a time.
        for (auto& mark : marks) mark = round % 4 == 0 ? ~std::uint64_t{0} : round % 4 == 1 ? 0 : (std::uint64_t{random()} << 32 | random()) & (std::uint64_t{random()} << 32 | random());
        // With every byte marked there is a pair for each byte, so this is the most that can come
        // out, plus the slack.
        std::vector<std::uint16_t> expected(blocks * BlockSize + PairsSlack);
        std::vector<std::uint16_t> pairs(expected.size());
        const std::size_t count = GatherBytePairsPortable(bytes.data(), marks.data(), blocks, expected.data());
        ASSERT_EQ(GatherBytePairsAvx512(bytes.data(), marks.data(), blocks, pairs.data()), count);
        // Only the first count pairs are results; what lies beyond them must not decide the
        // comparison.
        expected.resize(count);
        pairs.resize(count);
        ASSERT_EQ(pairs, expected);
        std::size_t k = 0;  // and the pairs are the marked bytes with the bytes after them
        for (std::size_t i = 0; i < blocks * BlockSize; ++i) {
            // Marks run from the lowest bit up: with blocks of 64 bytes, byte 70 is bit 6 of the
            // second word.
            if ((marks[i / BlockSize] >> (i % BlockSize) & 1) == 0) continue;
            std::uint16_t pair;
            // Copied rather than read through a pointer, as a pair may start at an odd address.
            // The first byte becomes the low one: 0x81 0x40 gives 0x4081.
            std::memcpy(&pair, bytes.data() + i, 2);
            ASSERT_EQ(pairs[k++], pair);
        }
    }
}

TEST(PackBytePairs, Avx512AndPortableWriteTheSameBytes)
{
    using namespace byte_pairs_detail;
    if (!HasAvx512Compress()) GTEST_SKIP() << "no AVX-512 with compressing here";
    std::mt19937 random(932);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint16_t> pairs(random() % 200);
        // One-byte and two-byte codes mixed, as a code page's; now and then a 0.
        for (auto& pair : pairs) pair = static_cast<std::uint16_t>(random() % 2 == 0 ? 1 + random() % 255 : 0x100 * (1 + random() % 255) + 1 + random() % 255);
        // The length may be 0, and then there is no pair to replace and the remainder would divide
        // by zero.
        if (round % 10 == 0 && !pairs.empty()) pairs[random() % pairs.size()] = 0;
        std::string expected(2 * pairs.size() + PackSlack, '\0');
        std::string bytes(expected.size(), '\0');
        const char* const expectedEnd = PackBytePairsPortable(pairs.data(), pairs.size(), expected.data());
        const char* const end = PackBytePairsAvx512(pairs.data(), pairs.size(), bytes.data());
        // Both versions must give up on the same input. A null end has no length to compare, so
        // such a round stops here.
        ASSERT_EQ(end == nullptr, expectedEnd == nullptr);
        if (end == nullptr) continue;
        // Just the bytes before each end are compared; the versions may leave different bytes in
        // the slack.
        ASSERT_EQ(bytes.substr(0, static_cast<std::size_t>(end - bytes.data())), expected.substr(0, static_cast<std::size_t>(expectedEnd - expected.data())));
    }
}
#endif

// Backing a buffer with memory must not touch what it already holds.
TEST(PrefaultInBackground, LeavesWhatTheBufferHolds)
{
    constexpr std::size_t size = std::size_t{24} << 20;
    std::string buffer = StringWithRoom(size);
    // The pattern repeats every 26 bytes, which does not divide a 4096-byte page, so a page that
    // was cleared or swapped with its neighbour would show.
    for (std::size_t i = 0; buffer.size() < size; ++i) buffer += static_cast<char>('a' + i % 26);
    const std::string before = buffer;
    { const PrefaultInBackground prefault(buffer.data(), buffer.size()); }
    // The prefault object is gone by now, its block having ended. EXPECT_TRUE keeps a failure from
    // printing two texts of 24 MiB.
    EXPECT_TRUE(buffer == before);
}

}  // namespace
