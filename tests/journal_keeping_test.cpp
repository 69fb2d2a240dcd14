// The journal of unsaved text goes on through a full or read-only state folder and a file changed
// on disk, and its text can always be had back: each case runs the window as main runs it, in a
// child process, and restores what its state folder holds as a kill would leave it.
#include "app/application.h"
#include "document/dat_file.h"
#include "document/journal.h"
#include "editor/edit_journal.h"
#include "support/journal_bytes.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"
#include "support/system_call_spy.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A file of two lines, the second with a character of two codes (87 9A), which typing at the
// start leaves as it was read.
const std::string InFile = "abc\r\n\x87\x9a\x82\xa0\r\n";

// Every box the window shows, by its text.
class ShownBoxes : public QObject {
public:
    ShownBoxes() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched)) texts.push_back(box->text().toStdString());
        return false;
    }
    // The first line of each text, one to a line.
    std::string Listing() const
    {
        std::string listing;
        for (const std::string& text : texts) listing += text.substr(0, text.find('\n')) + "\n";
        return listing;
    }
    std::vector<std::string> texts;
};

// The window as main runs it, in this process, with its unsaved text kept in `folder`.
std::string RunWindow(const std::string& folder, const std::function<std::string(TForm1&, UnsavedTextKeeper&)>& work)
{
    int argc = 1;
    char name[] = "kirven";
    char* argv[] = {name, nullptr};
    TApplication application(argc, argv);
    TForm1 form;
    form.show();
    UnsavedTextKeeper keeper(form, folder);
    return work(form, keeper);
}

// Types and waits until the journal is on disk, as each pause in typing leaves it.
void TypeAndKeep(TForm1& form, UnsavedTextKeeper& keeper, const char* keys)
{
    QTest::keyClicks(form.Memo1, keys);
    keeper.BringUpToDate();
}

// What a new start makes of the journal in a copy of the state folder as it is now, as a kill
// leaves it: how it was restored, whether it shows as unsaved, and its text.
std::string RestoredAsAfterAKill(const std::string& folder, const std::string& killed)
{
    fs::copy(folder, killed, fs::copy_options::recursive);
    std::string found;
    for (const auto& entry : fs::directory_iterator(killed)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("unsaved-") || !(name.ends_with(".journal") || name.ends_with(".text"))) found += "stray " + name + "\n";
        if (!name.ends_with(".journal")) continue;
        const std::string bytes = ReadBytes(entry.path().string());
        const auto journal = DecodeJournal(bytes);
        if (!journal) return found + "damaged journal";
        if (journal->length != bytes.size()) found += "bytes after the last whole entry\n";
        TMemo memo;
        EditJournal restorer(memo, killed);
        const auto restored = restorer.Restore(*HeldFile::TryHold(entry.path().string()), *journal);
        if (restored == EditJournal::Restored::SourceChanged)
            found += "source changed";
        else if (restored == EditJournal::Restored::FromCopy)
            found += "over the copy";
        else
            found += journal->base.kind == JournalBase::Kind::File ? "over the file" : "from the journal";
        found += memo.IsModified() ? ", unsaved\n" : ", unmodified\n";
        found += memo.Text();
    }
    return found;
}

// Where the state folder fills, in bytes of room left when typing begins.
struct FullCase {
    const char* name;
    std::size_t (*room)(std::size_t base, std::size_t entry);
};

class FullStateFolder : public testing::TestWithParam<FullCase> { };

// A full state folder, during typing, then freed: no entry is lost after room comes back, the
// user is told once each way, and a restore gives the text as it stood.
TEST_P(FullStateFolder, LosesNoEntryOnceRoomComesBack)
{
    ScratchFolder scratch;
    const std::string folder = fs::canonical(scratch.Path()).string() + "/state";
    const std::string path = scratch.File("in.dat");
    WriteBytes(path, InFile);
    const std::string ran = RunInChildProcess([&] {
        return RunWindow(folder, [&](TForm1& form, UnsavedTextKeeper& keeper) {
            ShownBoxes boxes;
            form.ReadFiles({path});
            SystemCallSpy spy;
            spy.fullFolder = folder;
            JournalBase base;
            base.kind = JournalBase::Kind::File;
            base.path = path;
            spy.roomLeft = GetParam().room(EncodeJournalBase(base).size(), 44);
            TypeAndKeep(form, keeper, "ab");
            TypeAndKeep(form, keeper, "cd");
            spy.fullFolder.clear();  // room again
            TypeAndKeep(form, keeper, "ef");
            TypeAndKeep(form, keeper, "gh");
            const std::string text = form.Memo1->Text();
            const std::string restored = RestoredAsAfterAKill(folder, folder + "-killed");
            return boxes.Listing() + restored + (restored.ends_with(text) ? "" : "\nbut the text was " + text);
        });
    });
    EXPECT_EQ(ran,
        "保存されていない文章を " + folder + " に残せません: No space left on device\n" + "保存されていない文章を、また " + folder
            + " に残しています。\n" + "from the journal, unsaved\n" + "abcdefgh" + InFile)
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Journal, FullStateFolder,
    testing::Values(FullCase{"nothing fits, not even the base", [](std::size_t, std::size_t) -> std::size_t { return 0; }},
        FullCase{"the second entry is torn", [](std::size_t base, std::size_t entry) { return base + entry + 10; }},
        FullCase{"the copy of the file's text is cut short", [](std::size_t base, std::size_t entry) { return base + 2 * entry + 5; }}));

// A state folder with room for the journal but not for the copy of the file's text beside it:
// the journal goes on without the copy, and every edit comes back over the file. Before, the
// copy's failure stopped the journal after its first edits, and the window said, at every try,
// that the text could not be kept, until room came for the copy too.
TEST(StateFolderWithNoRoomForTheCopy, KeepsEveryEdit)
{
    ScratchFolder scratch;
    const std::string folder = fs::canonical(scratch.Path()).string() + "/state";
    const std::string path = scratch.File("in.dat");
    std::string large;
    while (large.size() < (64 << 10)) large += InFile;
    WriteBytes(path, large);
    const std::string ran = RunInChildProcess([&] {
        return RunWindow(folder, [&](TForm1& form, UnsavedTextKeeper& keeper) {
            ShownBoxes boxes;
            form.ReadFiles({path});
            SystemCallSpy spy;
            spy.fullFolder = folder;
            spy.roomLeft = 16 << 10;
            for (const char* keys : {"ab", "cd", "ef"}) TypeAndKeep(form, keeper, keys);
            const std::string restored = RestoredAsAfterAKill(folder, folder + "-killed");
            const std::size_t told = restored.find('\n') + 1;
            return boxes.Listing() + restored.substr(0, told) + (restored.substr(told) == "abcdef" + large ? "all typed" : "not all");
        });
    });
    EXPECT_EQ(ran, "over the file, unsaved\nall typed");
}

// How the file that was read changes while the window types over it.
struct FileChange {
    const char* name;
    void (*change)(const std::string& path, int round);
    const char* restored;
};

void Touch(const std::string& path, int round)
{
    const timespec times[2] = {{1'600'000'000 + round, 0}, {1'600'000'000 + round, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void RewriteInOtherProcess(const std::string& path, int round)
{
    RunInChildProcess([&] {
        WriteBytes(path, InFile + "another line " + std::to_string(round) + "\r\n");
        return std::string();
    });
}

void Remove(const std::string& path, int)
{
    fs::remove(path);
}

// Another window on the same file, with a state folder of its own, saves an edit of it.
void SaveInOtherWindow(const std::string& path, int)
{
    TForm1 other;
    UnsavedTextKeeper keeper(other, path + "-other-state");
    other.ReadFiles({path});
    QTest::keyClicks(other.Memo1, "z");
    SaveDatFile(path, *other.Memo1);
    other.Memo1->SetUnmodified();
    emit other.TextIsFile(path);
}

class FileChangedOnDisk : public testing::TestWithParam<FileChange> { };

// Changed after it was read and again between keystrokes: the journal goes on, and the text
// comes back over the file where it still reads as the text read, else over the copy of it.
TEST_P(FileChangedOnDisk, WhileTypingKeepsTheJournalGoing)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    const std::string path = scratch.File("in.dat");
    WriteBytes(path, InFile);
    const std::string ran = RunInChildProcess([&] {
        return RunWindow(folder, [&](TForm1& form, UnsavedTextKeeper& keeper) {
            ShownBoxes boxes;
            form.ReadFiles({path});
            GetParam().change(path, 1);
            TypeAndKeep(form, keeper, "ab");
            GetParam().change(path, 2);
            TypeAndKeep(form, keeper, "cd");
            QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
            TypeAndKeep(form, keeper, "e");
            const std::string text = form.Memo1->Text();
            const std::string restored = RestoredAsAfterAKill(folder, folder + "-killed");
            return boxes.Listing() + restored + (restored.ends_with(text) ? "" : "\nbut the text was " + text);
        });
    });
    EXPECT_EQ(ran, std::string(GetParam().restored) + ", unsaved\n" + "e" + InFile) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Journal, FileChangedOnDisk,
    testing::Values(FileChange{"touched", Touch, "over the file"},
        FileChange{"rewritten by another process", RewriteInOtherProcess, "over the copy"}, FileChange{"removed", Remove, "over the copy"},
        FileChange{"saved by another window", SaveInOtherWindow, "over the copy"}));

// A save removes the journal and the copy beside it; a kill between the two removals leaves the
// next start nothing to ask about, the saved file holding the text. Before, the copy went first,
// and a journal left without it was of a file changed since: the start said that the text could
// not be restored, and asked so at every start until the journal was discarded.
TEST(JournalRemovedAfterASave, KilledHalfWayLeavesNothingToRestore)
{
    ScratchFolder scratch;
    const std::string folder = fs::canonical(scratch.Path()).string() + "/state";
    const std::string path = scratch.File("in.dat");
    WriteBytes(path, InFile);
    const std::string killed = RunInChildProcess([&] {
        return RunWindow(folder, [&](TForm1& form, UnsavedTextKeeper& keeper) {
            form.ReadFiles({path});
            TypeAndKeep(form, keeper, "ab");
            SystemCallSpy spy;
            int removals = 0;
            spy.beforeChange = [&removals](const char* call, int) {
                if (std::string_view(call) == "unlink" && ++removals == 2) raise(SIGKILL);
            };
            SaveDatFile(path, *form.Memo1);
            form.Memo1->SetUnmodified();
            emit form.TextIsFile(path);
            keeper.BringUpToDate();
            return std::string("not killed");
        });
    });
    ASSERT_EQ(killed, " [child ended by signal 9]");
    ASSERT_EQ(ReadBytes(path), "ab" + InFile);

    const std::string started = RunInChildProcess([&] {
        return RunWindow(folder, [&](TForm1& form, UnsavedTextKeeper& keeper) {
            ShownBoxes boxes;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->defaultButton()->click();
            });
            answer.start(10);
            keeper.OfferLeftText();
            return boxes.Listing() + form.Memo1->Text();
        });
    });
    EXPECT_EQ(started, "");
    EXPECT_TRUE(fs::is_empty(folder));
}

// A journal of the empty start, of a file and of a text that was a file's, each alone in the
// state folder, last written at 2023-11-14 22:13:20 UTC.
struct LeftJournal {
    const char* name;
    JournalBase::Kind kind;
    const char* path;
    const char* told;
};

class RestoreQuestion : public testing::TestWithParam<LeftJournal> { };

// The question names the file and the time of the last edit, in local time; Discard removes the
// journal and the copy beside it.
TEST_P(RestoreQuestion, NamesTheFileAndTheTimeOfTheLastEdit)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    fs::create_directory(folder);
    const std::string path = folder + "/unsaved-abcdef.journal";
    JournalBase base;
    base.kind = GetParam().kind;
    base.path = GetParam().path;
    std::string journal = EncodeJournalBase(base);
    AppendJournalEntry(journal, {JournalEntry::Kind::Edit, {}, {}, u"left", 1});
    WriteBytes(path, journal);
    WriteBytes(SourceCopyPath(path), "");
    const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const std::string asked = RunInChildProcess([&] {
        setenv("TZ", "UTC-9", 1);  // 9 hours ahead, as in Japan
        tzset();
        return RunWindow(folder, [&](TForm1&, UnsavedTextKeeper& keeper) {
            std::string told;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    told = box->text().toStdString() + "\n" + box->informativeText().toStdString();
                    if (box->standardButtons() != (QMessageBox::Yes | QMessageBox::Discard)) told += "\nother buttons";
                    box->button(QMessageBox::Discard)->click();
                }
            });
            answer.start(10);
            keeper.OfferLeftText();
            return told;
        });
    });
    EXPECT_EQ(asked,
        std::string("保存されていない文章が残っています。復元しますか?\nファイル: ") + GetParam().told
            + "\n最後の編集: 2023/11/15 07:13:20")
        << GetParam().name;
    EXPECT_EQ(scratch.Listing(), "state ");
    EXPECT_TRUE(fs::is_empty(folder));
}

INSTANTIATE_TEST_SUITE_P(Journal, RestoreQuestion,
    testing::Values(LeftJournal{"of the empty start", JournalBase::Kind::NoFile, "", "なし"},
        LeftJournal{"of a file", JournalBase::Kind::File, "/home/a/\xe6\x97\xa5\xe8\xa8\x98.dat", "/home/a/日記.dat"},
        LeftJournal{"of a text that was a file's", JournalBase::Kind::Text, "/home/a/b.dat", "/home/a/b.dat"}));

// A state folder that cannot be written, for an unprivileged user (CI runs as root): the user is
// told once, and typing goes on.
struct ReadOnlyCase {
    const char* name;
    void (*prepare)(const std::string& parent);
    const char* reason;
};

class ReadOnlyStateFolder : public testing::TestWithParam<ReadOnlyCase> { };

TEST_P(ReadOnlyStateFolder, IsToldOnceAndTypingGoesOn)
{
    ScratchFolder scratch;
    chmod(scratch.Path().c_str(), 0755);  // for that user to reach
    const std::string parent = scratch.File("state");
    fs::create_directory(parent);
    GetParam().prepare(parent);
    const std::string folder = parent + "/kirven";
    const std::string ran = RunInChildProcess([&] {
        if (!BecomeUnprivilegedUser()) return std::string("could not drop privileges");
        return RunWindow(folder, [&](TForm1& form, UnsavedTextKeeper& keeper) {
            ShownBoxes boxes;
            TypeAndKeep(form, keeper, "ab");
            TypeAndKeep(form, keeper, "cd");
            QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
            TypeAndKeep(form, keeper, "e");
            return boxes.Listing() + form.Memo1->Text();
        });
    });
    EXPECT_EQ(ran, "保存されていない文章を " + folder + " に残せません: " + GetParam().reason + "\ne") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Journal, ReadOnlyStateFolder,
    testing::Values(ReadOnlyCase{"in a folder that may not be written", [](const std::string& parent) { chmod(parent.c_str(), 0555); },
                        "Permission denied"},
        ReadOnlyCase{"its name taken by a read-only file",
            [](const std::string& parent) {
                WriteBytes(parent + "/kirven", "");
                chmod((parent + "/kirven").c_str(), 0444);
                chmod(parent.c_str(), 0555);
            },
            "Not a directory"}));

}  // namespace
