/*
 * Loads and saves DAT files through real files in scratch folders and checks the editor's text,
 * the bytes on disk and the failure messages. FailureOf turns a raised failure into text, so
 * success compares as "", and CannotOpen and CannotCreate build the wording to compare with.
 * Conditions that would outlast a test, such as resource limits or dropped privileges, are set in
 * a child process that hands its findings back as one string. SystemCallSpy interferes between
 * system calls, for a disk that fills or a file rewritten during a read. Inode numbers tell a file
 * written in place from one replaced by a new file.
 */
#include "document/dat_file.h"
#include "document/failures.h"
#include "os/interrupted_saves.h"
#include "os/state_folder.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"
#include "support/state_home.h"
#include "support/system_call_spy.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace {

using namespace std::string_literals;

// Runs a transfer and gives the text of the failure it raised, or "" when it succeeded.
template<typename FailureClass, typename Transfer> std::string FailureOf(Transfer&& transfer)
{
    // Only FailureClass is caught. A failure of another type passes through and fails the test, so
    // each caller also checks which kind was raised. The class cannot be deduced from the
    // arguments and has to be named at the call.
    try {
        transfer();
    } catch (const FailureClass& failure) {
        return failure.Message();
    }
    return "";
}

// The path has to be the full one, even where the load was given a relative name. The reason is
// the system's own text for the error, such as "No such file or directory".
std::string CannotOpen(const std::string& fullPath, const std::string& reason)
{
    return "ファイル \"" + fullPath + "\". " + reason + " は開けません";
}

// Differs from CannotOpen in its last words only. Saves are compared with this one, also when the
// target exists and merely could not be locked or replaced.
std::string CannotCreate(const std::string& fullPath, const std::string& reason)
{
    return "ファイル \"" + fullPath + "\". " + reason + " を作成できません";
}

// The same number before and after a save means the file was written in place; another number
// means a new file took over the name. stat follows symbolic links, and a path it cannot read
// gives 0, because the status starts zeroed.
ino_t InodeOf(const std::string& path)
{
    struct stat status { };
    stat(path.c_str(), &status);
    return status.st_ino;
}

// A mode's permission bits in octal, setuid, setgid and sticky included.
std::string ModeText(mode_t mode)
{
    // The mask leaves at most four octal digits, so the text and its terminator fit: 0600 gives
    // "600" and 04755 gives "4755".
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The file's bytes as they lie on disk, and the bytes the editor has to hold after loading them.
// Literals with a NUL inside need the s suffix, since the conversion from a plain literal would
// stop at the NUL.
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
    // One replacement and one notification per load: a text put in piece by piece, or a second
    // notification, would fail here. Updates must also be running again once the load returns.
    EXPECT_EQ(editor.replacements, 1);
    EXPECT_EQ(editor.notifications, 1);
    EXPECT_EQ(editor.updateSuspensions, 1);
    EXPECT_FALSE(editor.updatesSuspended);

    // The saved file is compared with the normalised text, not with the file that was read: "a\nb"
    // comes back as "a\r\nb". Saving does no normalising of its own here.
    SaveDatFile(folder.File("out.dat"), editor);
    EXPECT_EQ(ReadBytes(folder.File("out.dat")), c.text);
}

// A CR or LF standing alone becomes CR LF, so in "a\r\r\nb" the first CR grows to a pair and the
// pair after it stays. An LF right after the lead byte 81 counts as its second byte and is left
// alone. A NUL ends the text even where a second byte would be due, so "\x81\0\n" loads as the
// single byte 81.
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
    // The comparison has to be made with the text as it would be loaded, normalised and cut at the
    // NUL. The file's raw "x\ny\0z" never equals the editor's "x\r\ny", and comparing those would
    // replace the text a second time.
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

TEST(LoadDatFile, TellsWhereTheFirstNulWasWhereTheTextReadEnds)
{
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::uint64_t> offset;
        std::size_t line = 0;
        std::size_t column = 0;
    };
    // Four bytes and 40000 pairs put the NUL at offset 80004. The second line holds the x and
    // 40000 characters, so the NUL stands at column 40002.
    const std::string longLine = "x\r\nx" + [] {
        std::string pairs;
        for (int i = 0; i < 40000; ++i) pairs += "\x82\xA0";  // あ, across the stretches decoded at a time
        return pairs;
    }();
    // Every byte here could begin a pair, so where pairs start is known only by counting from the
    // start of the line. With one more 81 before the NUL, the offset is 80001 and the column 40000
    // + 1 + 1 = 40002.
    std::string leadPairs;
    for (int i = 0; i < 40000; ++i) leadPairs += "\x81\x81";  // ＝, both bytes lead bytes
    const std::vector<Case> cases = {
        {"no NUL", "ab\r\ncd", std::nullopt},
        {"NUL first", "\0ab"s, 0, 1, 1},
        {"NUL after a line, another after it", "ab\r\ncd\0ef\0"s, 6, 2, 3},
        {"a lone LF before it made CR LF", "a\nb\0"s, 3, 2, 2},
        {"Japanese before it, counted in units", "\x93\xFA\x96\x7B\0"s, 4, 1, 3},
        {"NUL as the second byte of a lead byte", "x\x81\0\n"s, 2, 1, 3},
        {"a CR LF after a lead byte is no line end", "\x81\r\nab\0"s, 5, 2, 3},
        {"a lone CR right before it", "ab\r\0cd"s, 3, 2, 1},
        {"lines of pairs of lead bytes", "\x88\x9F\r\n\x88\x9F\r\n\x88\x9F\r\n\0"s, 12, 4, 1},
        {"a long last line", longLine + "\0"s, longLine.size(), 2, 40002},
        {"a long line of lead bytes ending in a lone one", leadPairs + "\x81\0"s, leadPairs.size() + 1, 1, 40002},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder.File("a.dat"), c.file);
        TestEditor editor;
        const std::optional<NulByte> nul = LoadDatFile(folder.File("a.dat"), editor);
        ASSERT_EQ(nul.has_value(), c.offset.has_value()) << c.name;
        if (!nul) continue;
        EXPECT_EQ(nul->offset, *c.offset) << c.name;
        EXPECT_EQ(nul->place.line, c.line) << c.name;
        EXPECT_EQ(nul->place.column, c.column) << c.name;
        // Found equal, the text is still told of.
        EXPECT_EQ(LoadDatFile(folder.File("a.dat"), editor)->offset, *c.offset) << c.name;
    }
}

// The current directory belongs to the whole process, so it is put back when the test leaves its
// scope, also by a failed assertion. Declared after the scratch folder, this object is destroyed
// first, and the process has left the folder by the time the folder object goes.
class CurrentDirectory {
public:
    // The initialiser reads the former directory before the body changes it; the other way round
    // the destructor would return to the new one.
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
    // No folder "sub" is made, so "sub/.." can only be resolved by its text. The message still has
    // to show the plain full path of missing.dat.
    EXPECT_EQ(FailureOf<EFOpenError>([&] { LoadDatFile("sub/../missing.dat", editor); }),
        CannotOpen(folder.File("missing.dat"), "No such file or directory"));
    EXPECT_EQ(editor.text, "kept");
    EXPECT_FALSE(editor.updatesSuspended);
}

TEST(LoadDatFile, ThingsThatAreNotRegularFilesFailWithoutWaiting)
{
    ScratchFolder folder;
    // Opening a pipe for reading waits until some process opens it for writing, and none does
    // here. A load that opened it in the ordinary way would hang the test rather than fail it.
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
    // Mode 0200 gives nobody the right to read. Root would read the file all the same, so the load
    // runs as an unprivileged user and only its failure text is compared here.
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
    // The lock is held until this object is destroyed at the end of the test, so the load has to
    // give up at once with the system's "try again" error instead of waiting for it.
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
    // A shared lock must not keep a load out, while the exclusive one in the test before does. A
    // load that asked for an exclusive lock itself would fail here.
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
    // Capacity 4 is too small even for the 5 bytes on disk. Capacity 6 would hold those but not
    // the 7 bytes after both LF have become CR LF, so a check of the file's size alone would let
    // that text through.
    for (std::size_t capacity : {4, 6}) {
        editor.capacity = capacity;
        EXPECT_EQ(
            FailureOf<EInvalidOperation>([&] { LoadDatFile(folder.File("lines.dat"), editor); }), "文字列の大きさがメモの制限を越えました")
            << "capacity " << capacity;
        EXPECT_EQ(editor.text, "kept");
        EXPECT_EQ(editor.notifications, 0);
        EXPECT_FALSE(editor.updatesSuspended);
    }
}

TEST(LoadDatFile, FileOfTwoGibibytesIsRefusedBeforeItIsRead)
{
    ScratchFolder folder;
    WriteBytes(folder.File("huge.dat"), "");
    // The size is 2147483648 bytes, one more than a signed 32-bit number can hold. The file is
    // only extended, with no content written to it.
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
    // Both the soft and the hard limit are lowered, and an unprivileged process cannot raise a
    // hard limit again, so this is done in a child that ends afterwards. The file of 1 GiB stays
    // below the size refused outright but cannot fit into 512 MiB of address space. Message and
    // editor text come back joined by "|", so one comparison covers both.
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
    // The LF after the lead byte 81 must reach the disk as it is. The new content is also shorter
    // than the former, so leftover bytes at the end would show.
    TestEditor editor("\x93\xFA\r\n\x81\n");
    SaveDatFile(folder.File("a.dat"), editor);
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), "\x93\xFA\r\n\x81\n");
    EXPECT_EQ(std::filesystem::status(folder.File("a.dat")).permissions(), std::filesystem::perms(0640));
    // The listing has a space after each name. This exact text shows that no temporary file stayed
    // beside the saved one.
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
    // The link's target is itself a relative name. The new text has to arrive in a.dat; a save
    // that replaced the link would leave "former" there.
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
    // The target "real/a.dat" is relative to the folder the link lies in, and the process is not
    // in that folder. Resolving it against the current directory would miss the file.
    std::filesystem::create_symlink("real/a.dat", folder.File("link.dat"));
    TestEditor editor("new");
    SaveDatFile(folder.File("link.dat"), editor);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.dat")));
    EXPECT_EQ(ReadBytes(folder.File("real/a.dat")), "new");
    EXPECT_EQ(folder.Listing(), "link.dat real ");
    EXPECT_EQ(std::filesystem::directory_iterator(folder.File("real"))->path().filename(), "a.dat");
    // The listing above shows only the upper folder, so a temporary file left in "real" has to be
    // looked for here. One entry, named a.dat, rules it out.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("real")), {}), 1);
}

// The target is a name within the scratch folder, and the reason is the system's error text
// expected in the message.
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
        // Mode 0555 lets the folder be entered and listed, but no entry can be added or removed in
        // it. It is opened again after the save, since a user other than root could not delete
        // inside.dat from it otherwise.
        chmod(folder.File("closed").c_str(), 0555);
        TestEditor editor("new");
        return FailureOf<EFCreateError>([&] { SaveDatFile(target, editor); });
    });
    chmod(folder.File("closed").c_str(), 0755);

    // Renaming a new file over an old one does not look at the old file's mode. For readonly.dat
    // the save therefore has to check the file's own permission, or it would replace a file the
    // user may not write.
    EXPECT_EQ(failure, CannotCreate(target, c.reason));
    EXPECT_EQ(folder.Listing(), before);
    EXPECT_EQ(ReadBytes(folder.File("readonly.dat")), "former");
    EXPECT_EQ(ReadBytes(folder.File("closed/inside.dat")), "former");
    EXPECT_EQ(std::filesystem::directory_iterator(folder.File("closed"))->path().filename(), "inside.dat");
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveDatFileCannotCreate,
    testing::Values(CreateFailureCase{"ReadOnlyFile", "readonly.dat", "Permission denied"},
        CreateFailureCase{"NewFileInAClosedFolder", "closed/new.dat", "Permission denied"},
        CreateFailureCase{"MissingFolder", "missing/new.dat", "No such file or directory"},
        CreateFailureCase{"Directory", "folder.dat", "Is a directory"}),
    [](const testing::TestParamInfo<CreateFailureCase>& info) { return std::string(info.param.name); });

TEST(SaveDatFile, FileLockedByAnotherProcessIsLeftAsItWas)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former");
    // A shared lock, which a load tolerates, is enough to stop a save: another process may be
    // reading the bytes that would be replaced.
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
        // By default, writing past the file size limit ends the process with SIGXFSZ. With the
        // signal ignored the write fails instead, after at most 1000 of the 5000 bytes. Both
        // settings stay in the child process.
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
    // A lone surrogate is no character and has no valid UTF-8 form, so the message gives only its
    // number, without the quoted character and the parentheses. The number has at least four
    // digits, as in U+00E9, and more where needed, as in U+1F600.
    EXPECT_EQ(EUnencodableCharacter(1, 2, 0xD800).Message(),
        "1 行 2 文字目の文字 U+D800 は DAT ファイル (Shift_JIS) に書けないため、保存できません");
}

}  // namespace

namespace {

// Kernel files whose stated size is not their content stand in for a file that another
// process shortens or lengthens while it is read.
TEST(LoadDatFile, FileThatChangesWhileReadIsRefused)
{
    // The sysfs file states the size of a whole page but holds one short line. The proc file
    // states size 0 and yet has content. A reader that trusts the stated size would take either
    // for a complete text.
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

// The other names must see the new content, so the former file is written itself.
TEST(SaveDatFile, AFileWithSeveralHardLinksIsWrittenInPlace)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former");
    std::filesystem::create_hard_link(folder.File("a.dat"), folder.File("b.dat"));
    const ino_t before = InodeOf(folder.File("a.dat"));
    // The longer text comes first so that the second save has to shorten the file: without a
    // truncation "new" would be followed by the rest of the longer one.
    for (const char* text : {"a longer new content", "new"}) {
        TestEditor editor(text);
        SaveDatFile(folder.File("a.dat"), editor);
        EXPECT_EQ(ReadBytes(folder.File("a.dat")), text);
        EXPECT_EQ(ReadBytes(folder.File("b.dat")), text);
    }
    EXPECT_EQ(InodeOf(folder.File("a.dat")), before);
    EXPECT_EQ(folder.Listing(), "a.dat b.dat ");
}

// Two contents are expected: the one right after the failed save, and the one after the repair
// that runs at the next start. They differ only where the former bytes could not be put back at
// once.
struct FullDiskCase {
    const char* name;
    int reservationFailure;
    int fullFromReservation;  // the disk fills 10 bytes after it: 1, the backup's; 2, the file's; 0 never
    int fullDiskWrites;  // the writes that then fail
    const char* failure;
    const char* content;
    const char* contentAtTheNextStart;
};

class SaveDatFileInPlace : public testing::TestWithParam<FullDiskCase> { };

// The former bytes are copied to a backup and the file's room is reserved before it is written;
// where the file system cannot reserve, the writing goes on, and a disk found full meanwhile gets
// the former bytes back from the backup, at once or at the next start.
TEST_P(SaveDatFileInPlace, LeavesTheFormerBytesWhenTheDiskIsFull)
{
    const FullDiskCase& c = GetParam();
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former");
    std::filesystem::create_hard_link(folder.File("a.dat"), folder.File("b.dat"));
    {
        // The spy lives in this inner block only. The repair further down has to write the former
        // bytes back, and its writes must no longer meet the full disk.
        SystemCallSpy spy;
        spy.reservationFailure = c.reservationFailure;
        int reservations = 0;
        spy.beforeChange = [&](const char* call, int) {
            // Only calls of fallocate are counted, the first for the backup and the second for the
            // file. The count is raised before it is compared, so 0 never matches. The s suffix
            // makes this a comparison of text rather than of pointers.
            if (call == "fallocate"s && ++reservations == c.fullFromReservation) {
                // The limit counts from what has been written so far, so exactly 10 more bytes
                // fit. In the case that stays full these are "a new cont", and putting the former
                // bytes back fails too. Where a single write fails, the restoring one succeeds and
                // "former" is there at once.
                spy.bytesBeforeFullDisk = spy.bytesWritten + 10;
                spy.fullDiskWrites = c.fullDiskWrites;
            }
        };
        TestEditor editor("a new content longer than the former one");
        EXPECT_EQ(FailureOf<EWriteError>([&] { SaveDatFile(folder.File("a.dat"), editor); }), c.failure);
    }
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), c.content);
    EXPECT_EQ(ReadBytes(folder.File("b.dat")), c.content);
    EXPECT_EQ(folder.Listing(), "a.dat b.dat ");
    // Plays the part of the program's next start. It also has to clear away the backup, so the
    // state folder must be empty afterwards, whether or not there was something to restore.
    RepairInterruptedSaves(StateFolderPath());
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), c.contentAtTheNextStart);
    EXPECT_EQ(StateFolderListing(), "");
}

INSTANTIATE_TEST_SUITE_P(Reservations, SaveDatFileInPlace,
    testing::Values(FullDiskCase{"NoSpaceLeft", ENOSPC, 0, 0, "ストリームへの書き込みエラー", "former", "former"},
        FullDiskCase{"FileSystemCannotReserve", EOPNOTSUPP, 0, 0, "", "a new content longer than the former one",
            "a new content longer than the former one"},
        FullDiskCase{"DiskFullWhileTheFormerBytesAreKept", EOPNOTSUPP, 1, 1000, "ストリームへの書き込みエラー", "former", "former"},
        FullDiskCase{"DiskFullOnceWhileTheFileIsWritten", EOPNOTSUPP, 2, 1, "ストリームへの書き込みエラー", "former", "former"},
        FullDiskCase{"DiskFullForGoodWhileTheFileIsWritten", EOPNOTSUPP, 2, 1000, "ストリームへの書き込みエラー", "a new cont", "former"}),
    [](const testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

constexpr uid_t Nobody = 65534;
constexpr gid_t Nogroup = 65534;

// The owner, group and mode are given to the file before the save and expected again after it.
struct KeptCase {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool savedByUnprivilegedUser;
    bool inPlace;  // the new file could not be given the owner or the group
};

class SaveDatFileKeeps : public testing::TestWithParam<KeptCase> { };

TEST_P(SaveDatFileKeeps, OwnerGroupAndModeAndTheNewFileIsNeverOpenToOthers)
{
    const KeptCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    ScratchFolder folder;
    // Anyone may create files in the folder, so the unprivileged user is free to make a new file
    // beside the old one. Where the save still writes in place, the reason is the owner or the
    // group and not the folder.
    chmod(folder.Path().c_str(), 0777);
    const std::string path = folder.File("a.dat");
    WriteBytes(path, "former");
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);  // after chown, which clears setuid and setgid
    const ino_t before = InodeOf(path);

    // The new file as it is when it is first given an owner, before a byte is written.
    const auto save = [&] {
        SystemCallSpy spy;
        std::string seen;
        // Looks at the new file at the very moment its owner is about to change. Each such change
        // adds to the text, so a second one would show as well as a wrong mode or an early write.
        spy.beforeOwnerChange = [&](int descriptor) {
            struct stat status { };
            fstat(descriptor, &status);
            seen += ModeText(status.st_mode) + " with " + std::to_string(status.st_size) + " bytes; ";
        };
        TestEditor editor("new");
        SaveDatFile(path, editor);
        return seen;
    };
    std::string seen;
    if (c.savedByUnprivilegedUser)
        seen = RunInChildProcess([&] {
            if (!BecomeUnprivilegedUser()) return std::string("could not drop privileges");
            UseOwnStateHome();
            return save();
        });
    else
        seen = save();

    // Even for a file with mode 0644 or 04755 the new one starts as 600 and empty. Its final mode
    // may come only after the owner is set, or others could open it in between.
    EXPECT_EQ(seen, "600 with 0 bytes; ");
    struct stat after { };
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(ModeText(after.st_mode), ModeText(c.mode));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(after.st_ino == before, c.inPlace);
    EXPECT_EQ(folder.Listing(), "a.dat ");
}

// A user other than root cannot give a file to root or to a group they do not belong to. So the
// last two files, which that user may write, are written in place, while a new file would have
// come out with another owner or group.
INSTANTIATE_TEST_SUITE_P(Files, SaveDatFileKeeps,
    testing::Values(KeptCase{"RootSavesAnotherUsersPrivateFile", Nobody, Nogroup, 0600, false, false},
        KeptCase{"RootSavesAnotherUsersSetuidProgram", Nobody, Nogroup, 04755, false, false},
        KeptCase{"RootSavesAGroupsSetgidStickyFile", 0, Nogroup, 03770, false, false},
        KeptCase{"UserSavesTheirOwnFile", Nobody, Nogroup, 0644, true, false},
        KeptCase{"UserSavesRootsFileOpenToAll", 0, 0, 0666, true, true},
        KeptCase{"UserSavesTheirFileOfAGroupTheyAreNotIn", Nobody, 0, 0664, true, true}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// A POSIX ACL as the kernel stores it in an extended attribute: a version, then entries of a
// tag, permissions and an id, little-endian.
std::string Acl(std::initializer_list<std::array<std::uint32_t, 3>> entries)
{
    // The s suffix keeps the three zero bytes, where a plain literal would end after the first
    // byte.
    std::string bytes("\x02\0\0\0"s);
    for (const auto& [tag, permissions, id] : entries) {
        // Tags and permissions are two bytes each and small enough here that the upper one is 0;
        // the id takes four. The entry {AclUser, 4, Nobody} becomes 02 00 04 00 FE FF 00 00.
        const unsigned char entry[8]
            = {static_cast<unsigned char>(tag), 0, static_cast<unsigned char>(permissions), 0, static_cast<unsigned char>(id),
                static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
        bytes.append(reinterpret_cast<const char*>(entry), sizeof entry);
    }
    return bytes;
}

constexpr std::uint32_t AclUserObject = 0x01, AclUser = 0x02, AclGroupObject = 0x04, AclMask = 0x10, AclOther = 0x20;
// Stands in the id field of entries that name no user or group. The kernel takes an ACL only with
// its entries in the order of their tags, and wants a mask as soon as a single user is named. With
// mask 4, NobodyMayRead shows up as mode 0640, the mode the attribute test expects.
constexpr std::uint32_t AclNoId = 0xFFFFFFFF;

// The owner may read and write, "nobody" may read, the group may read, others nothing.
const std::string NobodyMayRead
    = Acl({{AclUserObject, 6, AclNoId}, {AclUser, 4, Nobody}, {AclGroupObject, 4, AclNoId}, {AclMask, 4, AclNoId}, {AclOther, 0, AclNoId}});

std::string AttributesOf(const std::string& path)
{
    std::string names(4096, '\0');
    const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
    names.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    std::set<std::string> sorted;
    // The names come one after another, each ended by a NUL: for "a\0bc\0" the starts are 0 and 2,
    // and 5 ends the loop. The set sorts them, because two files may list the same attributes in a
    // different order.
    for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1)
        sorted.insert(names.substr(start, names.find('\0', start) - start));
    std::string text;
    for (const auto& name : sorted) {
        std::string value(4096, '\0');
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        text += name + "=" + testing::PrintToString(value) + "; ";
    }
    return text;
}

struct AttributeCase {
    const char* name;
    const char* attribute;  // set on the file, or on the folder where it is a default ACL
    std::string value;
};

class SaveDatFileKeepsAttributes : public testing::TestWithParam<AttributeCase> { };

// In the folder the tests run in (the build tree, on a disk): the system's temporary folder may
// be a tmpfs, which takes no user.* attributes before Linux 6.6.
TEST_P(SaveDatFileKeepsAttributes, AsTheFormerFileHadThem)
{
    const AttributeCase& c = GetParam();
    ScratchFolder folder(std::filesystem::current_path());
    const std::string path = folder.File("a.dat");
    WriteBytes(path, "former");
    chmod(path.c_str(), 0640);
    // A default ACL can only belong to a folder. The file was made before the folder got it and so
    // has none, while a new file made later inherits one. The save has to take that off again.
    const bool onFolder = c.attribute == "system.posix_acl_default"s;
    if (setxattr(onFolder ? folder.Path().c_str() : path.c_str(), c.attribute, c.value.data(), c.value.size(), 0) != 0)
        GTEST_SKIP() << "the test folder's file system takes no " << c.attribute << " (" << folder.Path() << ": " << std::strerror(errno)
                     << ")";
    const std::string attributes = AttributesOf(path);
    const ino_t before = InodeOf(path);

    TestEditor editor("new");
    SaveDatFile(path, editor);
    // Writing in place would keep the attributes without any effort. A changed inode shows that
    // they really were carried over to a new file.
    EXPECT_NE(InodeOf(path), before);
    EXPECT_EQ(AttributesOf(path), attributes);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(folder.Listing(), "a.dat ");
}

INSTANTIATE_TEST_SUITE_P(Attributes, SaveDatFileKeepsAttributes,
    testing::Values(AttributeCase{"UserAttribute", "user.origin", "scanner"},
        AttributeCase{"AclEntryForAnotherUser", "system.posix_acl_access", NobodyMayRead},
        AttributeCase{"NoAclWhereTheFolderGivesNewFilesOne", "system.posix_acl_default", NobodyMayRead}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

TEST(SaveDatFile, TextTheReadWouldRefuseIsNotWritten)
{
    ScratchFolder folder;
    WriteBytes(folder.File("a.dat"), "former");
    TestEditor editor("abcd");
    // Four bytes do not fit a capacity of 3, so neither file may be touched or created. Further
    // down, capacity 4 is just enough, both for the save and for loading the text again.
    editor.capacity = 3;
    for (const char* name : {"a.dat", "new.dat"})
        EXPECT_EQ(FailureOf<EInvalidOperation>([&] { SaveDatFile(folder.File(name), editor); }), "文字列の大きさがメモの制限を越えました")
            << name;
    EXPECT_EQ(ReadBytes(folder.File("a.dat")), "former");
    EXPECT_EQ(folder.Listing(), "a.dat ");

    editor.capacity = 4;
    SaveDatFile(folder.File("a.dat"), editor);
    TestEditor readBack;
    readBack.capacity = 4;
    LoadDatFile(folder.File("a.dat"), readBack);
    EXPECT_EQ(readBack.text, "abcd");
}

// The temporary file's name adds to the target's; a long name must still fit the folder's limit.
TEST(SaveDatFile, NamesUpToTheSystemsLimitAreSaved)
{
    std::string japanese;
    // Each あ takes three bytes in UTF-8, so 85 of them make 255 bytes, the longest name Linux file
    // systems commonly allow. The limit is in bytes, not characters.
    for (int i = 0; i < 85; ++i) japanese += "あ";
    for (const std::string& name : {std::string(237, 'a'), std::string(238, 'b'), std::string(255, 'c'), japanese}) {
        ScratchFolder folder;
        // The first save creates the file and the second replaces it, so both ways are tried with
        // every name.
        for (const char* text : {"new", "newer"}) {
            TestEditor editor(text);
            SaveDatFile(folder.File(name), editor);
            EXPECT_EQ(ReadBytes(folder.File(name)), text) << name.size() << " bytes";
        }
        EXPECT_EQ(folder.Listing(), name + " ");
    }
}

struct ChangingCase {
    const char* name;
    int changedReads;  // the reads after which the file is rewritten
    const char* reason;  // why the read failed, or "" when it succeeded
    const char* text;
};

class LoadDatFileOfAChangingFile : public testing::TestWithParam<ChangingCase> { };

// Another program rewrites the file (shortened, then written) right after the reader reads it.
TEST_P(LoadDatFileOfAChangingFile, ReadsAgainThenRefusesItAsBusy)
{
    const ChangingCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.File("a.dat");
    WriteBytes(path, "former");
    // A rewrite within the same clock tick must still show in the modification time.
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), longAgo, 0);

    SystemCallSpy spy;
    spy.afterRead = [&](int reads) {
        // The first rewrite, "second", has six bytes like "former", so only the modification time
        // gives it away. Later ones add a "!" each and change the size too. With one changed read
        // the next attempt finds a quiet file and loads it; with 1000 the reader gives up first.
        if (reads <= c.changedReads) WriteBytes(path, "second" + std::string(static_cast<std::size_t>(reads - 1), '!'));
    };
    TestEditor editor("kept");
    // An empty reason stands for a load that succeeds, for which FailureOf gives "".
    EXPECT_EQ(FailureOf<EFOpenError>([&] { LoadDatFile(path, editor); }), *c.reason ? CannotOpen(path, c.reason) : "");
    EXPECT_EQ(editor.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Changes, LoadDatFileOfAChangingFile,
    testing::Values(ChangingCase{"RewrittenOnceWithTheSameSize", 1, "", "second"},
        ChangingCase{"RewrittenAfterEveryRead", 1000, "Device or resource busy", "kept"}),
    [](const testing::TestParamInfo<ChangingCase>& info) { return std::string(info.param.name); });

struct ClosedFolderCase {
    const char* name;
    const char* saved;  // the name the save is given
};

class SaveDatFileInAClosedFolder : public testing::TestWithParam<ClosedFolderCase> { };

// As GLib's g_file_replace and Vim do: no new file can be made beside it, so it is written in place.
TEST_P(SaveDatFileInAClosedFolder, WritesAFileTheUserMayWriteInPlace)
{
    const ClosedFolderCase& c = GetParam();
    ScratchFolder folder;
    std::filesystem::create_directory(folder.File("closed"));
    WriteBytes(folder.File("closed/inside.dat"), "former content");
    std::filesystem::create_symlink("closed/inside.dat", folder.File("link.dat"));
    const ino_t before = InodeOf(folder.File("closed/inside.dat"));
    const std::string result = RunAsUnprivilegedUser(folder.Path(), [&] {
        chmod(folder.File("closed").c_str(), 0555);
        UseOwnStateHome();
        TestEditor editor("new");
        // The result is "|" when the save raised nothing and left nothing in the state folder, so
        // a backup that was not removed would show after the bar.
        return FailureOf<EFCreateError>([&] { SaveDatFile(folder.File(c.saved), editor); }) + "|" + StateFolderListing();
    });
    chmod(folder.File("closed").c_str(), 0755);
    EXPECT_EQ(result, "|");
    EXPECT_EQ(ReadBytes(folder.File("closed/inside.dat")), "new");
    EXPECT_EQ(InodeOf(folder.File("closed/inside.dat")), before);
    EXPECT_EQ(folder.Listing(), "closed link.dat ");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("closed")), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Names, SaveDatFileInAClosedFolder,
    testing::Values(ClosedFolderCase{"ByItsName", "closed/inside.dat"}, ClosedFolderCase{"ThroughALink", "link.dat"}),
    [](const testing::TestParamInfo<ClosedFolderCase>& info) { return std::string(info.param.name); });

// A user id that names no user here, for a second unprivileged user.
uid_t UnusedUser()
{
    // The id must be free both as a user and as a group, because the planted link is given to it
    // as both. The search starts right below Nobody; 0 means none was found, and the test asserts
    // against that before using it.
    for (uid_t candidate = 65533; candidate > 60000; --candidate)
        if (!getpwuid(candidate) && !getgrgid(candidate)) return candidate;
    return 0;
}

// Another user plants a link to the victim's file in a folder that every user may write (as
// /tmp): the kernel refuses to follow it for the victim (fs.protected_symlinks), so the save must
// be refused too rather than replace the victim's file.
TEST(SaveDatFile, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "files of two other users need root to make";
    // Where the machine turned the protection off, the test turns it on for its own run, as
    // Debian has it, and puts the setting back after.
    const std::string setting = "/proc/sys/fs/protected_symlinks";
    const std::string former = ReadBytes(setting);
    if (former.starts_with("0")) {
        std::ofstream(setting) << "1\n";
        // The setting is read again because writing it may fail without a sign, for instance in a
        // container. The test then proves nothing and is skipped.
        if (!ReadBytes(setting).starts_with("1")) GTEST_SKIP() << "fs.protected_symlinks is 0 here and cannot be set";
    }
    // A shared_ptr runs its deleter even for a null pointer, which a unique_ptr would not do. The
    // former setting is thus put back however the test ends, also when an assertion returns early.
    const std::shared_ptr<void> putBack(nullptr, [&](void*) {
        if (former.starts_with("0")) std::ofstream(setting) << former;
    });
    const uid_t intruder = UnusedUser();
    ASSERT_NE(intruder, 0u);
    ScratchFolder folder;
    chmod(folder.Path().c_str(), 0755);
    std::filesystem::create_directory(folder.File("home"));
    WriteBytes(folder.File("home/notes.dat"), "the victim's notes");
    ASSERT_EQ(chown(folder.File("home").c_str(), Nobody, Nogroup), 0);
    ASSERT_EQ(chown(folder.File("home/notes.dat").c_str(), Nobody, Nogroup), 0);
    std::filesystem::create_directory(folder.File("shared"));
    // The kernel's protection applies in folders that are both sticky and writable by all, and
    // only where the link's owner is neither the one following it nor the folder's owner. Without
    // the sticky bit the link would be followed.
    chmod(folder.File("shared").c_str(), 01777);
    std::filesystem::create_symlink(folder.File("home/notes.dat"), folder.File("shared/notes.dat"));
    // lchown changes the link itself. chown would follow it and give away the victim's file
    // instead.
    ASSERT_EQ(lchown(folder.File("shared/notes.dat").c_str(), intruder, intruder), 0);

    const std::string failure = RunInChildProcess([&] {
        if (!BecomeUnprivilegedUser()) return std::string("could not drop privileges");
        UseOwnStateHome();
        TestEditor editor("planted");
        return FailureOf<EFCreateError>([&] { SaveDatFile(folder.File("shared/notes.dat"), editor); });
    });
    EXPECT_EQ(failure, CannotCreate(folder.File("shared/notes.dat"), "Permission denied"));
    EXPECT_EQ(ReadBytes(folder.File("home/notes.dat")), "the victim's notes");
    // One entry in the home folder means that the refused save left no temporary file beside the
    // notes either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("home")), {}), 1);
}

}  // namespace
