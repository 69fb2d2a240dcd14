#include "document/dat_file.h"
#include "document/failures.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace std::string_literals;

// Runs a transfer and gives the text of the failure it raised, or "" when it succeeded.
template<typename FailureClass, typename Transfer> std::string FailureOf(Transfer&& transfer)
{
    try {
        transfer();
    } catch (const FailureClass& failure) {
        return failure.Message();
    }
    return "";
}

std::string CannotOpen(const std::string& fullPath, const std::string& reason)
{
    return "ファイル \"" + fullPath + "\". " + reason + " は開けません";
}

std::string CannotCreate(const std::string& fullPath, const std::string& reason)
{
    return "ファイル \"" + fullPath + "\". " + reason + " を作成できません";
}

struct LoadCase {
    const char* name;
    std::string file;
    std::string text;
};

class LoadAndSaveBack : public testing::TestWithParam<LoadCase> { };

TEST_P(LoadAndSaveBack, EditorGetsTheNormalisedTextAndSavingWritesItUnchanged)
{
    const LoadCase& c = GetParam();
    ScratchFolder folder;
    WriteBytes(folder.File("in.dat"), c.file);
    TestEditor editor("before");

    LoadDatFile(folder.File("in.dat"), editor);
    EXPECT_EQ(editor.text, c.text);
    EXPECT_EQ(editor.replacements, 1);
    EXPECT_EQ(editor.notifications, 1);
    EXPECT_EQ(editor.updateModeSwitches, 1);
    EXPECT_FALSE(editor.updateMode);

    SaveDatFile(folder.File("out.dat"), editor);
    EXPECT_EQ(ReadBytes(folder.File("out.dat")), c.text);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadAndSaveBack,
    testing::Values(LoadCase{"LoneLf", "a\nb", "a\r\nb"}, LoadCase{"CrBeforeCrLf", "a\r\r\nb", "a\r\n\r\nb"},
        LoadCase{"EndsInCrLf", "a\r\nb\r\n", "a\r\nb\r\n"}, LoadCase{"NulEndsTheText", "ab\0cd"s, "ab"},
        LoadCase{"NulRightAfterLeadByte", "\x81\0\n"s, "\x81"}, LoadCase{"LfAfterLeadByte", "\x81\n", "\x81\n"},
        LoadCase{"Japanese", "\x93\xFA\x96\x7B\x8C\xEA\r\n\xB6\xC5", "\x93\xFA\x96\x7B\x8C\xEA\r\n\xB6\xC5"},
        LoadCase{"EmptyFile", "", ""}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(LoadDatFile, LeavesAnEditorThatHoldsTheTextUntouched)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "x\ny\0z"s);
    TestEditor editor;
    LoadDatFile(folder.File("a.dat"), editor);
    LoadDatFile(folder.File("a.dat"), editor);
    EXPECT_EQ(editor.text, "x\r\ny");
    EXPECT_EQ(editor.replacements, 1);
    EXPECT_EQ(editor.notifications, 1);

    WriteBytes(folder.File("empty.dat"), "");
    TestEditor empty;
    LoadDatFile(folder.File("empty.dat"), empty);
    EXPECT_EQ(empty.replacements, 0);
    EXPECT_EQ(empty.notifications, 0);
}

class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& path) : former_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~CurrentDirectory() { std::filesystem::current_path(former_); }

private:
    std::filesystem::path former_;
};

TEST(LoadDatFile, MissingFileNamesItsFullPathAndTheReason)
{
    ScratchFolder folder;
    CurrentDirectory inside(folder.Path());
    TestEditor editor("kept");
    EXPECT_EQ(FailureOf<EFOpenError>([&] { LoadDatFile("sub/../missing.dat", editor); }),
        CannotOpen(folder.File("missing.dat"), "No such file or directory"));
    EXPECT_EQ(editor.text, "kept");
    EXPECT_FALSE(editor.updateMode);
}

TEST(LoadDatFile, ThingsThatAreNotRegularFilesFailWithoutWaiting)
{
    ScratchFolder folder;
    ASSERT_EQ(mkfifo(folder.File("pipe").c_str(), 0600), 0);
    TestEditor editor("kept");
    EXPECT_EQ(
        FailureOf<EFOpenError>([&] { LoadDatFile(folder.Path().string(), editor); }), CannotOpen(folder.Path().string(), "Is a directory"));
    EXPECT_EQ(
        FailureOf<EFOpenError>([&] { LoadDatFile(folder.File("pipe"), editor); }), CannotOpen(folder.File("pipe"), "Invalid argument"));
    EXPECT_EQ(editor.text, "kept");
}

TEST(LoadDatFile, UnreadableFileFailsForAnUnprivilegedUser)
{
    ScratchFolder folder;
    WriteBytes(folder.File("secret.dat"), "x");
    chmod(folder.File("secret.dat").c_str(), 0200);
    const std::string failure = RunAsUnprivilegedUser(folder.Path(), [&] {
        TestEditor editor;
        return FailureOf<EFOpenError>([&] { LoadDatFile(folder.File("secret.dat"), editor); });
    });
    EXPECT_EQ(failure, CannotOpen(folder.File("secret.dat"), "Permission denied"));
}

TEST(LoadDatFile, FileLockedByAWriterCannotBeOpened)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "x");
    LockInOtherProcess writer(folder.File("a.dat"), LOCK_EX);
    TestEditor editor("kept");
    EXPECT_EQ(FailureOf<EFOpenError>([&] { LoadDatFile(folder.File("a.dat"), editor); }),
        CannotOpen(folder.File("a.dat"), "Resource temporarily unavailable"));
    EXPECT_EQ(editor.text, "kept");
}

TEST(LoadDatFile, FileSharedWithAnotherReaderLoads)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "x");
    LockInOtherProcess reader(folder.File("a.dat"), LOCK_SH);
    TestEditor editor;
    LoadDatFile(folder.File("a.dat"), editor);
    EXPECT_EQ(editor.text, "x");
}

TEST(LoadDatFile, TextTheEditorCannotHoldLeavesItUntouched)
{
    ScratchFolder folder;
    WriteBytes(folder.File("lines.dat"), "a\nb\nc");  // 5 bytes on disk, 7 once normalised
    TestEditor editor("kept");
    for (std::size_t capacity : {4, 6}) {
        editor.capacity = capacity;
        EXPECT_EQ(
            FailureOf<EInvalidOperation>([&] { LoadDatFile(folder.File("lines.dat"), editor); }), "文字列の大きさがメモの制限を越えました")
            << "capacity " << capacity;
        EXPECT_EQ(editor.text, "kept");
        EXPECT_EQ(editor.notifications, 0);
        EXPECT_FALSE(editor.updateMode);
    }
}

TEST(LoadDatFile, FileOfTwoGibibytesIsRefusedBeforeItIsRead)
{
    ScratchFolder folder;
    WriteBytes(folder.File("huge.dat"), "");
    std::filesystem::resize_file(folder.File("huge.dat"), std::uintmax_t{1} << 31);
    TestEditor editor("kept");
    EXPECT_EQ(
        FailureOf<EInvalidOperation>([&] { LoadDatFile(folder.File("huge.dat"), editor); }), "文字列の大きさがメモの制限を越えました");
    EXPECT_EQ(editor.text, "kept");
}

#if !defined(KIRVEN_SANITIZED)  // AddressSanitizer needs more address space than the limit leaves
TEST(LoadDatFile, RunningOutOfMemoryIsReportedAndTheEditorKeepsItsText)
{
    ScratchFolder folder;
    WriteBytes(folder.File("big.dat"), "");
    std::filesystem::resize_file(folder.File("big.dat"), std::uintmax_t{1} << 30);
    const std::string failure = RunInChildProcess([&] {
        const rlimit addressSpace{std::size_t{512} << 20, std::size_t{512} << 20};
        setrlimit(RLIMIT_AS, &addressSpace);
        TestEditor editor("kept");
        const std::string message = FailureOf<EOutOfMemory>([&] { LoadDatFile(folder.File("big.dat"), editor); });
        return message + "|" + editor.text;
    });
    EXPECT_EQ(failure, "メモリが足りません|kept");
}
#endif

TEST(SaveDatFile, WritesTheEditorsBytesAndReplacesAFormerFile)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former content that is longer");
    chmod(folder.File("a.dat").c_str(), 0640);
    TestEditor editor("\x93\xFA\r\n\x81\n");
    SaveDatFile(folder.File("a.dat"), editor);
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), "\x93\xFA\r\n\x81\n");
    EXPECT_EQ(std::filesystem::status(folder.File("a.dat")).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(folder.Listing(), "a.dat ");

    TestEditor empty;
    SaveDatFile(folder.File("a.dat"), empty);
    EXPECT_EQ(std::filesystem::file_size(folder.File("a.dat")), 0u);
}

TEST(SaveDatFile, ARelativeNameIsTakenInTheCurrentDirectory)
{
    ScratchFolder folder;
    CurrentDirectory inside(folder.Path());
    WriteBytes("a.dat", "former");
    std::filesystem::create_symlink("a.dat", "link.dat");
    TestEditor editor("new");
    SaveDatFile("link.dat", editor);
    SaveDatFile("b.dat", editor);
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), "new");
    EXPECT_EQ(ReadBytes(folder.File("b.dat")), "new");
    EXPECT_EQ(folder.Listing(), "a.dat b.dat link.dat ");
}

TEST(SaveDatFile, ThroughASymbolicLinkReplacesTheFileItPointsTo)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.File("real"));
    WriteBytes(folder.File("real/a.dat"), "old");
    std::filesystem::create_symlink("real/a.dat", folder.File("link.dat"));
    TestEditor editor("new");
    SaveDatFile(folder.File("link.dat"), editor);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.dat")));
    EXPECT_EQ(ReadBytes(folder.File("real/a.dat")), "new");
    EXPECT_EQ(folder.Listing(), "link.dat real ");
    EXPECT_EQ(std::filesystem::directory_iterator(folder.File("real"))->path().filename(), "a.dat");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("real")), {}), 1);
}

struct CreateFailureCase {
    const char* name;
    const char* target;
    const char* reason;
};

class SaveDatFileCannotCreate : public testing::TestWithParam<CreateFailureCase> { };

// Run as an unprivileged user, so that permissions hold even when the tests run as root.
TEST_P(SaveDatFileCannotCreate, FailsNamingTheFullPathAndLeavesTheFolderAsItWas)
{
    const CreateFailureCase& c = GetParam();
    ScratchFolder folder;
    WriteBytes(folder.File("readonly.dat"), "former");
    chmod(folder.File("readonly.dat").c_str(), 0444);
    std::filesystem::create_directory(folder.File("closed"));
    WriteBytes(folder.File("closed/inside.dat"), "former");
    std::filesystem::create_directory(folder.File("folder.dat"));
    const std::string before = folder.Listing();

    const std::string target = folder.File(c.target);
    const std::string failure = RunAsUnprivilegedUser(folder.Path(), [&] {
        chmod(folder.File("closed").c_str(), 0555);
        TestEditor editor("new");
        return FailureOf<EFCreateError>([&] { SaveDatFile(target, editor); });
    });
    chmod(folder.File("closed").c_str(), 0755);

    EXPECT_EQ(failure, CannotCreate(target, c.reason));
    EXPECT_EQ(folder.Listing(), before);
    EXPECT_EQ(ReadBytes(folder.File("readonly.dat")), "former");
    EXPECT_EQ(ReadBytes(folder.File("closed/inside.dat")), "former");
    EXPECT_EQ(std::filesystem::directory_iterator(folder.File("closed"))->path().filename(), "inside.dat");
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveDatFileCannotCreate,
    testing::Values(CreateFailureCase{"ReadOnlyFile", "readonly.dat", "Permission denied"},
        CreateFailureCase{"NewFileInAClosedFolder", "closed/new.dat", "Permission denied"},
        CreateFailureCase{"FileInAClosedFolder", "closed/inside.dat", "Permission denied"},
        CreateFailureCase{"MissingFolder", "missing/new.dat", "No such file or directory"},
        CreateFailureCase{"Directory", "folder.dat", "Is a directory"}),
    [](const testing::TestParamInfo<CreateFailureCase>& info) { return std::string(info.param.name); });

TEST(SaveDatFile, FileLockedByAnotherProcessIsLeftAsItWas)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former");
    LockInOtherProcess reader(folder.File("a.dat"), LOCK_SH);
    TestEditor editor("new");
    EXPECT_EQ(FailureOf<EFCreateError>([&] { SaveDatFile(folder.File("a.dat"), editor); }),
        CannotCreate(folder.File("a.dat"), "Resource temporarily unavailable"));
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), "former");
    EXPECT_EQ(folder.Listing(), "a.dat ");
}

TEST(SaveDatFile, ShortWriteKeepsTheFormerFile)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former");
    const std::string failure = RunInChildProcess([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        TestEditor editor(std::string(5000, 'x'));
        return FailureOf<EWriteError>([&] { SaveDatFile(folder.File("a.dat"), editor); });
    });
    EXPECT_EQ(failure, "ストリームへの書き込みエラー");
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), "former");
    EXPECT_EQ(folder.Listing(), "a.dat ");
}

}  // namespace

namespace {

TEST(EUnencodableCharacter, NamesLineColumnAndTheCharacter)
{
    EXPECT_EQ(EUnencodableCharacter(3, 7, U'😀').Message(),
        "3 行 7 文字目の文字 「😀」(U+1F600) は DAT ファイル (Shift_JIS) に書けないため、保存できません");
    EXPECT_EQ(EUnencodableCharacter(1, 1, U'é').Message(),
        "1 行 1 文字目の文字 「é」(U+00E9) は DAT ファイル (Shift_JIS) に書けないため、保存できません");
    EXPECT_EQ(EUnencodableCharacter(1, 2, 0xD800).Message(),
        "1 行 2 文字目の文字 U+D800 は DAT ファイル (Shift_JIS) に書けないため、保存できません");
}

}  // namespace

namespace {

// Kernel files whose stated size is not their content stand in for a file that another
// process shortens or lengthens while it is read.
TEST(LoadDatFile, FileThatChangesWhileReadIsRefused)
{
    const struct {
        const char* path;
        const char* change;
    } cases[] = {
        {"/sys/kernel/mm/transparent_hugepage/enabled", "shorter than its size"},
        {"/proc/self/status", "longer than its size"},
    };
    for (const auto& c : cases) {
        if (access(c.path, R_OK) != 0) GTEST_SKIP() << c.path << " is missing";
        TestEditor editor("kept");
        EXPECT_EQ(FailureOf<EFOpenError>([&] { LoadDatFile(c.path, editor); }), CannotOpen(c.path, "Device or resource busy")) << c.change;
        EXPECT_EQ(editor.text, "kept");
        EXPECT_EQ(editor.notifications, 0);
    }
}

TEST(SaveDatFile, AFileWithSeveralHardLinksIsPartedFromTheOthers)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former");
    std::filesystem::create_hard_link(folder.File("a.dat"), folder.File("b.dat"));
    TestEditor editor("new");
    SaveDatFile(folder.File("a.dat"), editor);
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), "new");
    EXPECT_EQ(ReadBytes(folder.File("b.dat")), "former");
    EXPECT_EQ(std::filesystem::hard_link_count(folder.File("a.dat")), 1u);
    EXPECT_EQ(folder.Listing(), "a.dat b.dat ");
}

}  // namespace
