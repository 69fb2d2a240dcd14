// Saves killed half-way (SIGKILL, in child processes), saves that run at the same time in two
// processes, and what the next start and the next save make of what a killed save left.

#include "document/dat_file.h"
#include "os/interrupted_saves.h"
#include "os/state_folder.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"
#include "support/state_home.h"
#include "support/system_call_spy.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace {

using namespace std::string_literals;

// Writes in steps this large, so that a save of a file of a MiB is many calls long.
constexpr std::size_t WriteStep = 64 << 10;
// Smaller still where the save is killed from outside, so that most moments fall inside a write.
constexpr std::size_t SlowWriteStep = 4 << 10;

// Bytes of a DAT file that differ from any other `seed`'s at every size.
std::string Pattern(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 64 == 62 ? '\r' : i % 64 == 63 ? '\n' : static_cast<char>(seed + i % 7);
    return bytes;
}

void Save(const std::string& path, const std::string& text)
{
    TestEditor editor(text);
    SaveDatFile(path, editor);
}

// Saves in a child process that ends itself by SIGKILL right before the save's change (a write,
// a flush, a rename ...) for which `killHere` says so; "saved" where it never did.
std::string SaveKilledWhere(const std::string& path, const std::string& text, const std::function<bool(const char*, int)>& killHere)
{
    return RunInChildProcess([&] {
        SystemCallSpy spy;
        spy.largestWrite = WriteStep;
        spy.beforeChange = [&](const char* call, int changes) {
            if (killHere(call, changes)) raise(SIGKILL);
        };
        Save(path, text);
        return std::string("saved");
    });
}

// Saves in a child process killed from here `delay` after the save began.
void SaveKilledAfter(const std::string& path, const std::string& text, std::chrono::microseconds delay)
{
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(started[0]);
        SystemCallSpy spy;
        spy.largestWrite = SlowWriteStep;
        TestEditor editor(text);
        if (write(started[1], "s", 1) != 1) _exit(1);
        try {
            SaveDatFile(path, editor);
        } catch (const std::exception&) {
            _exit(1);
        }
        _exit(0);
    }
    close(started[1]);
    char signal;
    ASSERT_EQ(read(started[0], &signal, 1), 1);
    close(started[0]);
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

struct KillCase {
    const char* name;
    bool twoLinks;  // written in place; otherwise a new file is renamed over it
    bool fromOutside;  // killed at random moments; otherwise right before each of its changes in turn
    std::size_t oldSize = (1 << 20) + 3, newSize = (700 << 10) + 5;
};

class KilledSave : public testing::TestWithParam<KillCase> { };

TEST_P(KilledSave, LeavesEachNameTheOldOrTheNewBytesAndTheNextSaveLeavesNothingBehind)
{
    const KillCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.File("a.dat");
    const std::string old = Pattern(c.oldSize, 'o'), fresh = Pattern(c.newSize, 'n');
    std::vector<std::string> names{path};
    WriteBytes(path, old);
    if (c.twoLinks) {
        std::filesystem::create_hard_link(path, folder.File("b.dat"));
        names.push_back(folder.File("b.dat"));
    }
    const std::string listing = folder.Listing();

    // A whole save, to know how many changes it makes and how long it takes.
    const std::string changes = RunInChildProcess([&] {
        SystemCallSpy spy;
        spy.largestWrite = WriteStep;
        Save(path, fresh);
        return std::to_string(spy.changes);
    });
    const auto began = std::chrono::steady_clock::now();
    {
        SystemCallSpy spy;
        spy.largestWrite = SlowWriteStep;
        Save(path, old);
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    const int rounds = c.fromOutside ? 24 : std::stoi(changes);

    std::mt19937 random(350);
    for (int round = 1; round <= rounds; ++round) {
        if (c.fromOutside) {
            SaveKilledAfter(path, fresh, std::chrono::microseconds(random() % (took.count() * 3 / 2 + 1)));
        } else {
            EXPECT_EQ(SaveKilledWhere(path, fresh, [&](const char*, int change) { return change == round; }), " [child ended by signal 9]")
                << "change " << round;
        }
        RepairInterruptedSaves(StateFolderPath());  // as the next start does
        for (const std::string& name : names) {
            const std::string bytes = ReadBytes(name);
            EXPECT_TRUE(bytes == old || bytes == fresh) << name << " after round " << round << ": " << bytes.size() << " bytes";
        }
        Save(path, old);
        for (const std::string& name : names) EXPECT_EQ(ReadBytes(name), old) << name << " after round " << round;
        EXPECT_EQ(folder.Listing(), listing) << "after round " << round;
        EXPECT_EQ(StateFolderListing(), "") << "after round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSave,
    testing::Values(KillCase{"InPlaceBeforeEachChange", true, false}, KillCase{"InPlaceAtRandomMoments", true, true},
        KillCase{"RenamedBeforeEachChange", false, false}, KillCase{"RenamedAtRandomMoments", false, true},
        // Several chunks of the new content, whole or cut short, before the former bytes.
        KillCase{"InPlaceShorterOverSeveralChunksBeforeEachChange", true, false, (3 << 20) + 3, (2 << 20) + 5},
        KillCase{"InPlaceLongerOverSeveralChunksBeforeEachChange", true, false, (2 << 20) + 5, (3 << 20) + 3}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

struct LaterWriteCase {
    const char* name;
    // What another program writes into the file in place, from the former and the new bytes.
    std::function<std::string(const std::string& old, const std::string& fresh)> bytes;
};

class WrittenByAnotherProgramAfterAKilledSave : public testing::TestWithParam<LaterWriteCase> { };

// A save in place killed before each of its changes in turn, over a file of several chunks, new
// content shorter and longer than the former; then another program writes the same file in place
// before the next start, which must not undo that write with the former bytes.
TEST_P(WrittenByAnotherProgramAfterAKilledSave, KeepsTheOtherProgramsBytes)
{
    const LaterWriteCase& c = GetParam();
    for (const auto& [oldSize, newSize] : {std::pair{(3 << 20) + 3, (2 << 20) + 5}, std::pair{(2 << 20) + 5, (3 << 20) + 3}}) {
        ScratchFolder folder;
        const std::string path = folder.File("a.dat");
        const std::string old = Pattern(oldSize, 'o'), fresh = Pattern(newSize, 'n'), other = c.bytes(old, fresh);
        ASSERT_TRUE(other != old && other != fresh);
        WriteBytes(path, old);
        std::filesystem::create_hard_link(path, folder.File("b.dat"));  // so the save writes in place
        const int changes = std::stoi(RunInChildProcess([&] {
            SystemCallSpy spy;
            spy.largestWrite = WriteStep;
            Save(path, fresh);
            return std::to_string(spy.changes);
        }));
        int toldOf = 0;
        for (int round = 1; round <= changes; ++round) {
            WriteBytes(path, old);
            EXPECT_EQ(SaveKilledWhere(path, fresh, [&](const char*, int change) { return change == round; }), " [child ended by signal 9]")
                << "change " << round;
            const std::string left = " " + StateFolderListing();
            const bool backupLeft = left.find(" backup-") != std::string::npos;  // made whole, not only begun
            WriteBytes(path, other);  // the same file: b.dat is still a name of it
            testing::internal::CaptureStderr();
            RepairInterruptedSaves(StateFolderPath());
            const std::string told = testing::internal::GetCapturedStderr();
            const std::string bytes = ReadBytes(folder.File("b.dat"));
            EXPECT_TRUE(bytes == other) << oldSize << " over " << newSize << ", change " << round << ": " << bytes.size() << " bytes";
            EXPECT_EQ(StateFolderListing(), "") << "change " << round;
            EXPECT_EQ(told,
                backupLeft ? "kirven: " + path + " was written by another program after a save of it was cut short; it is left as it is\n"
                           : "")
                << "change " << round;
            toldOf += backupLeft;
        }
        EXPECT_GT(toldOf, 0) << oldSize << " over " << newSize;
    }
}

std::string WithAByteChanged(std::string bytes, std::size_t at)
{
    bytes[at] = '#';
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Saves, WrittenByAnotherProgramAfterAKilledSave,
    testing::Values(LaterWriteCase{"OfTheSameLength", [](const std::string& old, const std::string&) { return Pattern(old.size(), 'x'); }},
        LaterWriteCase{"Shorter", [](const std::string& old, const std::string&) { return Pattern(old.size() - 1, 'x'); }},
        LaterWriteCase{"Longer", [](const std::string& old, const std::string&) { return Pattern(old.size() + (1 << 20), 'x'); }},
        LaterWriteCase{"TheNewContentThenTheFormerWithAByteChanged",
            [](const std::string& old, const std::string& fresh) {
                const std::string written = fresh + old.substr(std::min(old.size(), fresh.size()));
                return WithAByteChanged(written, written.size() - 3);
            }},
        LaterWriteCase{"PartOfTheNewContentThenTheFormerWithAByteChanged",
            [](const std::string& old, const std::string& fresh) {
                const std::string written = fresh.substr(0, (3 << 20) / 2) + old.substr((3 << 20) / 2);
                return WithAByteChanged(written, written.size() - 3);
            }}),
    [](const testing::TestParamInfo<LaterWriteCase>& info) { return std::string(info.param.name); });

// A save in a child process that waits before one of its changes until it is let go on.
class PausedSave {
public:
    PausedSave(const std::string& path, const std::string& text, const std::function<bool(const char*)>& pauseHere)
    {
        if (pipe(paused_) != 0 || pipe(goOn_) != 0) throw std::runtime_error("pipe failed");
        child_ = fork();
        if (child_ == 0) {
            SystemCallSpy spy;
            bool pausedOnce = false;
            spy.beforeChange = [&](const char* call, int) {
                if (pausedOnce || !pauseHere(call)) return;
                pausedOnce = true;
                char go;
                if (write(paused_[1], "p", 1) != 1 || read(goOn_[0], &go, 1) != 1) _exit(2);
            };
            TestEditor editor(text);
            try {
                SaveDatFile(path, editor);
            } catch (const std::exception&) {
                _exit(1);
            }
            _exit(0);
        }
        char paused;
        if (read(paused_[0], &paused, 1) != 1) throw std::runtime_error("the save never paused");
    }

    // Lets it go on; true where the save then succeeded.
    bool Finish()
    {
        int status = 0;
        if (write(goOn_[1], "g", 1) != 1 || waitpid(child_, &status, 0) != child_) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ~PausedSave()
    {
        for (const int end : {paused_[0], paused_[1], goOn_[0], goOn_[1]}) close(end);
    }

private:
    pid_t child_ = -1;
    int paused_[2] = {-1, -1};
    int goOn_[2] = {-1, -1};
};

struct RunningCase {
    const char* name;
    bool twoLinks;
    const char* pausedBefore;  // the call: the whole file is written, not yet flushed
};

class SaveRunningInAnotherProcess : public testing::TestWithParam<RunningCase> { };

// The next start of the program and a save into the same folder, meanwhile, touch neither the
// temporary file the running save writes nor its backup.
TEST_P(SaveRunningInAnotherProcess, KeepsItsTemporaryFileAndItsBackup)
{
    const RunningCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.File("a.dat");
    WriteBytes(path, "the former content, longer than the new one");
    if (c.twoLinks) std::filesystem::create_hard_link(path, folder.File("b.dat"));
    const std::string listing = folder.Listing();
    {
        PausedSave running(path, "new content", [&](const char* call) { return call == std::string(c.pausedBefore); });
        const std::string whileRunning = folder.Listing() + "| " + StateFolderListing();
        RepairInterruptedSaves(StateFolderPath());
        Save(folder.File("other.dat"), "other");
        std::filesystem::remove(folder.File("other.dat"));
        EXPECT_EQ(folder.Listing() + "| " + StateFolderListing(), whileRunning);
        EXPECT_NE(whileRunning, listing + "| ");  // the running save has a file of its own
        EXPECT_TRUE(running.Finish());
    }
    EXPECT_EQ(ReadBytes(path), "new content");
    EXPECT_EQ(folder.Listing(), listing);
    EXPECT_EQ(StateFolderListing(), "");
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveRunningInAnotherProcess,
    testing::Values(RunningCase{"InPlace", true, "ftruncate"}, RunningCase{"Renamed", false, "fsync"}),
    [](const testing::TestParamInfo<RunningCase>& info) { return std::string(info.param.name); });

// Only files named as this program names its temporary files, of this user, and held by no save.
TEST(SaveDatFile, RemovesTheTemporaryFilesKilledSavesLeftInItsFolderAndNothingElse)
{
    ScratchFolder folder;
    for (const char* name : {".a.dat.saving-123", ".kirven.saving-987654321", ".other.dat.saving-5", ".b.dat.saving-12x", "c.dat.saving-1",
             ".d.dat.saving-1234567890", ".saving-1", ".e.dat.saving-"})
        WriteBytes(folder.File(name), "left");
    std::filesystem::create_directory(folder.File(".f.dat.saving-4"));
    WriteBytes(folder.File(".g.dat.saving-8"), "another user's");
    ASSERT_EQ(chown(folder.File(".g.dat.saving-8").c_str(), 65534, 65534), 0);
    chmod(folder.File(".other.dat.saving-5").c_str(), 0200);  // given the rights of a write-only file
    Save(folder.File("a.dat"), "new");
    const std::string others = geteuid() == 0 ? ".g.dat.saving-8 " : "";
    EXPECT_EQ(folder.Listing(),
        ".b.dat.saving-12x .d.dat.saving-1234567890 .e.dat.saving- .f.dat.saving-4 "s + others + ".saving-1 a.dat c.dat.saving-1 ");
}

struct LeftBackupCase {
    const char* name;
    // What happens to the file between the kill and the next start.
    std::function<void(const std::string& path)> meanwhile;
    bool lockedAtTheStart;  // by another program: the backup waits for a later start
    const char* content;
};

class LeftBackup : public testing::TestWithParam<LeftBackupCase> { };

// A save in place killed once the new bytes are written, before the file is cut to their length.
TEST_P(LeftBackup, IsWrittenBackOnlyIntoTheSameFile)
{
    const LeftBackupCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.File("a.dat");
    WriteBytes(path, "former content");
    std::filesystem::create_hard_link(path, folder.File("b.dat"));
    EXPECT_EQ(SaveKilledWhere(path, "new", [](const char* call, int) { return call == "ftruncate"s; }), " [child ended by signal 9]");
    EXPECT_EQ(ReadBytes(path), "newmer content");  // torn
    ASSERT_NE(StateFolderListing(), "");

    c.meanwhile(path);
    if (c.lockedAtTheStart) {
        const LockInOtherProcess lock(path, LOCK_SH);
        RepairInterruptedSaves(StateFolderPath());
        EXPECT_EQ(ReadBytes(path), "newmer content");
        EXPECT_NE(StateFolderListing(), "");
    }
    RepairInterruptedSaves(StateFolderPath());
    EXPECT_EQ(ReadBytes(path), c.content);
    EXPECT_EQ(StateFolderListing(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, LeftBackup,
    testing::Values(LeftBackupCase{"StillTheSame", [](const std::string&) {}, false, "former content"},
        LeftBackupCase{"LockedByAnotherProgram", [](const std::string&) {}, true, "former content"},
        LeftBackupCase{
            "SavedAgainByAProgramStillRunning", [](const std::string& path) { Save(path, "saved again"); }, false, "saved again"},
        LeftBackupCase{"ReplacedByAnotherFile",
            [](const std::string& path) {
                WriteBytes(path + ".new", "another file");
                std::filesystem::rename(path + ".new", path);
            },
            false, "another file"},
        LeftBackupCase{"Removed", [](const std::string& path) { std::filesystem::remove(path); }, false, ""}),
    [](const testing::TestParamInfo<LeftBackupCase>& info) { return std::string(info.param.name); });

}  // namespace
