#include "app/application.h"
#include "document/dat_file.h"
#include "editor/edit_journal.h"
#include "editor/memo.h"
#include "support/scratch_folder.h"

#include <QTest>

#include <filesystem>
#include <memory>

namespace {

// A line with a character of two codes (87 9A, which the encoder writes 81 E6), and another.
const std::string Source = "\x87\x9a\r\nabc";

// The journals in a folder.
std::vector<std::string> JournalsIn(const std::string& folder)
{
    std::vector<std::string> paths;
    if (!std::filesystem::exists(folder)) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".journal") paths.push_back(entry.path().string());
    return paths;
}

}  // namespace

class EditJournalTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchFolder>();
        folder = scratch->File("state/kirven");
        source = scratch->File("a.dat");
        WriteBytes(source, Source);
        memo = std::make_unique<TMemo>();
        journal = std::make_unique<EditJournal>(*memo, folder);
        // The journal is attached before the load. Based comes last, so that its starting point is
        // the loaded, unmodified text.
        LoadDatFile(source, *memo);
        memo->SetUnmodified();
        journal->Based(source);
    }
    void cleanup()
    {
        // The journal was built on a reference to the memo and writes inside the scratch folder,
        // so it goes first and the folder last.
        journal.reset();
        memo.reset();
        scratch.reset();
    }

    void TypingUndoAndRedoComeBackWithTheirHistory()
    {
        memo->SetSelection(0, 1);
        QTest::keyClicks(memo.get(), "x");  // the character of two codes edited,
        memo->undo();  // and back with the bytes it was read with
        memo->SetSelection(6, 6);
        QTest::keyClicks(memo.get(), "def");  // merged into one step
        memo->undo();
        memo->redo();
        QTest::keyClicks(memo.get(), "g");
        // Position 2 is the start of "abc": the character and the line break count one each,
        // though each is two bytes in the file.
        memo->SetSelection(2, 2);
        memo->insertPlainText(QStringLiteral("\u3042\n"));
        memo->undo();
        QCOMPARE(memo->Text(), Source + "defg");

        auto restored = Restore();
        QCOMPARE(restored->Text(), memo->Text());
        QVERIFY(restored->IsModified());
        // The histories match: the typing undoes as one step, the first line as read.
        for (TMemo* each : {memo.get(), restored.get()}) each->undo();
        QCOMPARE(restored->Text(), Source);
        // The first redo brings "defg", the second the line inserted before "abc". That line was
        // undone before the restore, so the journal has to carry redo steps too.
        for (TMemo* each : {memo.get(), restored.get()}) each->redo(), each->redo();
        QCOMPARE(restored->Text(), memo->Text());
        QCOMPARE(restored->Text(), std::string("\x87\x9a\r\n\x82\xa0\r\nabcdefg"));

        // The restored journal goes on with the edits made after the restore.
        memo = std::move(restored);
        memo->undo();
        QTest::keyClicks(memo.get(), "h");
        QCOMPARE(Restore()->Text(), memo->Text());
    }

    void UndoingPastASaveKeepsTheBytesOfTheTextBeforeIt()
    {
        memo->SetSelection(0, 1);
        memo->insertPlainText(QStringLiteral("y"));
        SaveDatFile(source, *memo);
        memo->SetUnmodified();
        journal->Based(source);
        journal->BringUpToDate();
        QVERIFY(JournalsIn(folder).empty());
        // This undo crosses the save. The file now starts with "y", so 87 9A can no longer come
        // from it, and encoding the character afresh would give 81 E6.
        memo->undo();
        memo->SetSelection(5, 5);
        QTest::keyClicks(memo.get(), "z");
        QCOMPARE(memo->Text(), Source + "z");
        QCOMPARE(Restore()->Text(), Source + "z");
    }

    void NothingIsWrittenWithoutAnEdit()
    {
        memo->SetSelection(0, 0);
        QTest::keyClicks(memo.get(), "a");
        memo->undo();
        journal->Based(source);  // read again
        journal->BringUpToDate();
        QVERIFY(JournalsIn(folder).empty());
        QVERIFY(!std::filesystem::exists(scratch->File("state")) || JournalsIn(folder).empty());
    }

    void ASourceChangedSinceKeepsItsJournal()
    {
        QTest::keyClicks(memo.get(), "a");
        journal.reset();
        WriteBytes(source, "\x81\xe6\r\nabc");
        const auto paths = JournalsIn(folder);
        QCOMPARE(paths.size(), std::size_t{1});
        std::filesystem::remove(SourceCopyPath(paths[0]));  // as a journal kept before its source's copy was written
        TMemo other;
        EditJournal restorer(other, folder);
        auto file = HeldFile::TryHold(paths[0]);
        QVERIFY(file);
        QCOMPARE(restorer.Restore(std::move(*file), *DecodeJournal(ReadBytes(paths[0]))), EditJournal::Restored::SourceChanged);
        QCOMPARE(other.Text(), std::string());
        QCOMPARE(JournalsIn(folder), paths);
    }

private:
    // The text a new editor makes of the journal left behind.
    std::unique_ptr<TMemo> Restore()
    {
        journal.reset();  // as a killed program leaves it, brought up to date
        const auto paths = JournalsIn(folder);
        auto restored = std::make_unique<TMemo>();
        // Without exactly one journal the memo comes back empty, and the caller's comparison of
        // texts fails.
        if (paths.size() != 1) return restored;
        auto file = HeldFile::TryHold(paths[0]);
        // Read through the held file before it is moved into Restore below.
        const auto contents = DecodeJournal(file->ReadAll());
        journal = std::make_unique<EditJournal>(*restored, folder);
        if (journal->Restore(std::move(*file), *contents) != EditJournal::Restored::Done) return restored;
        return restored;
    }

    std::unique_ptr<ScratchFolder> scratch;
    std::string folder;
    std::string source;
    std::unique_ptr<TMemo> memo;
    std::unique_ptr<EditJournal> journal;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    EditJournalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "edit_journal_test.moc"
