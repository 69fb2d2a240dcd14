/*
 * Checks the journal's byte format, the text hash, the folder and held file a journal lives in,
 * and the writer that ties them together. The format tests build bytes in memory, a base first and
 * entries appended after it, and decode them again whole, cut or damaged. The writer tests take
 * the same path through a real file in a scratch folder. There the caller encodes the entries and
 * carries a running check value from one to the next, starting from the base, so that value has to
 * follow the file's own order.
 */
#include "document/journal.h"
#include "document/journal_writer.h"
#include "os/held_file.h"
#include "os/state_folder.h"
#include "support/journal_bytes.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The mask keeps the permission bits and drops the file type, so results compare directly with
// 0700 or 0600. If stat fails, the zeroed struct gives 0 after the failure is recorded.
mode_t ModeOf(const std::string& path)
{
    struct stat status { };
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

JournalEntry Edit(JournalPlace from, JournalPlace to, std::u16string units, bool typing)
{
    return {JournalEntry::Kind::Edit, from, to, std::move(units), typing};
}

// The order matters: the damage test counts on the fifth entry, and the writer tests use the first
// two. The places past 5,000,000,000 don't fit in 32 bits, and the second edit holds three UTF-16
// units, two of them a surrogate pair.
const std::vector<JournalEntry> SomeEntries = {
    Edit({0, 0}, {0, 0}, u"a", true),
    Edit({0, 1}, {0, 1}, u"\u3042\U0001F600", true),
    {JournalEntry::Kind::Undo, {}, {}, {}, false},
    {JournalEntry::Kind::Redo, {}, {}, {}, false},
    {JournalEntry::Kind::StepOpen, {}, {}, {}, false},
    Edit({5'000'000'000, 3}, {5'000'000'002, 1024}, u"", false),
    {JournalEntry::Kind::StepClose, {}, {}, {}, false},
};

JournalBase FileBase()
{
    JournalBase base;
    base.kind = JournalBase::Kind::File;
    // These bytes are not valid UTF-8, so the path has to come back byte for byte, without any
    // conversion.
    base.path = "/home/a/\x93\xfa\x96\x7b.dat";
    base.hash = 0x0123456789abcdef;
    return base;
}

TEST(Journal, ReadsBackEachKindOfBaseAndEveryEntry)
{
    JournalBase text;
    text.kind = JournalBase::Kind::Text;
    // The length is given because the text holds a zero byte; without it the string would end
    // after four bytes.
    text.text = std::string("\x87\x9a\r\n\0x", 6);
    for (const JournalBase& base : {JournalBase{}, FileBase(), text}) {
        std::string bytes = EncodeJournalBase(base);
        for (const JournalEntry& entry : SomeEntries) AppendJournalEntry(bytes, entry);
        const auto journal = DecodeJournal(bytes);
        ASSERT_TRUE(journal);
        EXPECT_EQ(journal->base, base);
        EXPECT_EQ(journal->entries, SomeEntries);
        EXPECT_EQ(journal->length, bytes.size());
    }
}

TEST(Journal, CutShortReadsUpToItsLastWholeEntry)
{
    const std::string base = EncodeJournalBase(FileBase());
    std::string bytes = base;
    std::vector<std::size_t> ends;
    for (const JournalEntry& entry : SomeEntries) {
        AppendJournalEntry(bytes, entry);
        ends.push_back(bytes.size());
    }
    // A base cut anywhere, even to nothing, gives no journal at all, whereas a cut among the
    // entries still gives the whole ones.
    for (std::size_t cut = 0; cut < base.size(); ++cut) EXPECT_FALSE(DecodeJournal(std::string_view(bytes).substr(0, cut))) << cut;
    for (std::size_t cut = base.size(); cut <= bytes.size(); ++cut) {
        const auto journal = DecodeJournal(std::string_view(bytes).substr(0, cut));
        ASSERT_TRUE(journal) << cut;
        // Counts the entries that end at or before the cut. With ends at 50 and 60, a cut at 59
        // gives 1 and a cut at 60 gives 2.
        const auto whole = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
        EXPECT_EQ(journal->entries.size(), whole) << cut;
        EXPECT_EQ(journal->length, whole == 0 ? base.size() : ends[whole - 1]) << cut;
    }
    // A power cut may leave zeros or stale bytes after the last entry written.
    std::string damaged = bytes;
    // ends[3] is where the fifth entry starts, so one flipped bit there leaves four entries. Those
    // after it are dropped too, though their own bytes are intact.
    damaged[ends[3] + 3] ^= 1;
    EXPECT_EQ(DecodeJournal(damaged)->entries.size(), 4u);
    EXPECT_EQ(DecodeJournal(bytes + std::string(100, '\0'))->entries.size(), SomeEntries.size());
}

// A journal as the program wrote it before its hash changed (no file, one edit): refused, as a
// damaged one is, for its text would be checked against the wrong hash.
TEST(Journal, OfAnEarlierVersionIsRefused)
{
    // Both lengths are spelled out because the pieces hold zero bytes. The literal is split before
    // "a" since a hex escape would otherwise take that letter as another digit.
    const std::string earlier = std::string("KIRVEN journal 1\n\0\xf1\x51\x1a\x39", 22) + '\x01' + std::string(32, '\0')
        + std::string("\x01\x01\x00\x00\x00"
                      "a\x00"
                      "\xf0\xe3\xf4\x13",
            11);
    EXPECT_FALSE(DecodeJournal(earlier));
}

// The hash is part of the journal's format: one that gives another number needs a new version in
// the journal's header. A text is hashed as one stream, however it is cut into runs.
TEST(Journal, TextHashIsFixedAndTheSameWhateverTheRuns)
{
    std::string text;
    // Steps of 7 wrap around within a byte without repeating in 200 steps, so the two bytes
    // swapped below do differ: 71 at index 10 and 119 at index 90.
    for (int i = 0; i < 200; ++i) text += static_cast<char>(i * 7 + 1);
    const std::string_view whole(text);
    EXPECT_EQ(TextHash({whole}), 0x3cfde170e8539639u);
    for (const std::size_t first : {0u, 1u, 63u, 64u, 65u, 130u, 200u}) {
        for (const std::size_t second : {0u, 5u, 64u, 70u}) {
            // Keeps the middle run within the text: after a first run of 200 nothing is left, so
            // the other two are empty.
            const std::size_t middle = std::min(second, whole.size() - first);
            EXPECT_EQ(TextHash({whole.substr(0, first), whole.substr(first, middle), whole.substr(first + middle)}), TextHash({whole}))
                << first << " " << second;
        }
    }
    EXPECT_NE(TextHash({whole.substr(0, 199)}), TextHash({whole}));
    std::string swapped = text;
    std::swap(swapped[10], swapped[90]);  // the same bytes in another order
    EXPECT_NE(TextHash({swapped}), TextHash({whole}));
}

TEST(StateFolder, IsUnderXdgStateHomeOrTheHomeFolder)
{
    setenv("HOME", "/home/a", 1);
    setenv("XDG_STATE_HOME", "/s/t", 1);
    EXPECT_EQ(StateFolderPath(), "/s/t/kirven");
    // The XDG rules have a relative path ignored, so this falls back to the home folder just as an
    // unset variable does.
    setenv("XDG_STATE_HOME", "relative", 1);
    EXPECT_EQ(StateFolderPath(), "/home/a/.local/state/kirven");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(StateFolderPath(), "/home/a/.local/state/kirven");
}

TEST(StateFolder, IsMadeWithItsParentsForItsUserAlone)
{
    ScratchFolder folder;
    const std::string path = folder.File("a/b/kirven");
    MakeStateFolder(path);
    EXPECT_EQ(ModeOf(path), 0700u);
    EXPECT_EQ(ModeOf(folder.File("a/b")), 0700u);
    // A folder that already exists with wider permissions is narrowed again, not merely accepted.
    chmod(path.c_str(), 0755);
    MakeStateFolder(path);
    EXPECT_EQ(ModeOf(path), 0700u);
    WriteBytes(folder.File("file"), "");
    EXPECT_THROW(MakeStateFolder(folder.File("file")), std::system_error);
}

TEST(HeldFile, IsHeldUntilItsHolderLetsGo)
{
    ScratchFolder folder;
    std::string path;
    {
        const HeldFile file = HeldFile::Create(folder.Path().string(), "x-");
        path = file.Path();
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_FALSE(HeldFile::TryHold(path)) << "held by this process through another descriptor";
    }
    {
        LockInOtherProcess other(path, LOCK_EX);
        EXPECT_FALSE(HeldFile::TryHold(path));
    }
    // Letting go releases the file but doesn't delete it; a path with no file gives nothing to
    // hold, as the next check shows.
    EXPECT_TRUE(HeldFile::TryHold(path));
    EXPECT_FALSE(HeldFile::TryHold(folder.File("missing")));
}

TEST(JournalWriter, KeepsOneHeldJournalForItsUserAloneAndRemovesIt)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("state/kirven");
    const std::string source = scratch.File("a.dat");
    WriteBytes(source, "abc");
    JournalWriter writer(folder);
    const auto held = std::make_shared<const std::string>("abc");
    JournalBase base;
    base.kind = JournalBase::Kind::File;
    base.path = source;
    writer.Begin(base, {{held}, {*held}});
    std::string entries;
    std::uint32_t chain = JournalChainStart(base);
    AppendJournalEntry(entries, SomeEntries[0], chain);
    writer.Append(entries);
    // Appended entries may not have reached the file until this returns, so it comes before any
    // look at the disk.
    writer.WaitUntilWritten();
    ASSERT_TRUE(writer.Path());
    const std::string path = *writer.Path();
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_FALSE(HeldFile::TryHold(path));
    auto journal = DecodeJournal(ReadBytes(path));
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->base.path, source);
    EXPECT_EQ(journal->entries, std::vector{SomeEntries[0]});

    // A new base takes the same name; the entries go on after it.
    writer.Begin(JournalBase{}, {});
    entries.clear();
    // The check value starts again with the new base; going on from the old one would not match
    // the file's new beginning.
    chain = JournalChainStart({});
    AppendJournalEntry(entries, SomeEntries[0], chain);
    writer.Append(entries);
    // Only the buffer is emptied. The chain is kept, so the second entry, equal to the first, is
    // encoded as its successor.
    entries.clear();
    AppendJournalEntry(entries, SomeEntries[0], chain);
    writer.Append(entries);
    writer.WaitUntilWritten();
    EXPECT_EQ(writer.Path(), path);
    journal = DecodeJournal(ReadBytes(path));
    EXPECT_EQ(journal->base.kind, JournalBase::Kind::NoFile);
    EXPECT_EQ(journal->entries.size(), 2u);
    // The single name in the folder shows that changing the base left no second file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    writer.Remove();
    writer.WaitUntilWritten();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(writer.Path());
}

TEST(JournalWriter, GoesOnWithAJournalAfterItsLastWholeEntry)
{
    ScratchFolder scratch;
    const std::string path = scratch.File("unsaved-x.journal");
    std::string bytes = EncodeJournalBase({});
    AppendJournalEntry(bytes, SomeEntries[0]);
    WriteBytes(path, bytes + "\x01torn");
    auto file = HeldFile::TryHold(path);
    ASSERT_TRUE(file);
    // The mark gives both where the last whole entry ends and the check value there, which are the
    // two things needed to go on from it.
    const JournalMark last = DecodeJournal(file->ReadAll())->marks.back();
    {
        // The writer takes over the held file and writes from that end, over the torn bytes.
        // Leaving this block destroys it, and the entry must be in the file by then, as it is read
        // right after.
        JournalWriter writer(scratch.Path().string(), std::move(*file), last.end);
        std::string more;
        std::uint32_t chain = last.check;
        AppendJournalEntry(more, SomeEntries[1], chain);
        writer.Append(more);
    }
    EXPECT_EQ(DecodeJournal(ReadBytes(path))->entries, (std::vector{SomeEntries[0], SomeEntries[1]}));
}

}  // namespace
