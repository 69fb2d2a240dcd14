/*
 * Runs the editor's window in child processes and checks that a signal, or a fresh start over a
 * left journal, loses no text. What a child saw comes back as one string, which the parent
 * compares. RunProgram does a piece of work inside the message loop and reports the exit status.
 * RestoreByEnter is the next start: it answers the question about left text and reports what the
 * editor then shows. The two share only the state folder, so text passes from one run to the next
 * through the files there.
 */
#include "app/application.h"
#include "app/quit_on_signals.h"
#include "document/journal.h"
#include "document/dat_file.h"
#include "support/journal_bytes.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using namespace std::string_literals;

// The program's window run as main runs it, in a child process, with `work` done once its
// message loop runs. Returns the loop's exit status, then what `work` returned.
std::string RunProgram(const std::string& folder, const std::function<std::string(TForm1&)>& work)
{
    return RunInChildProcess([&] {
        int argc = 1;
        char name[] = "kirven";
        char* argv[] = {name, nullptr};
        TApplication application(argc, argv);
        TForm1 form;
        UnsavedTextKeeper keeper(form, folder);
        keeper.OfferLeftText();
        // Declared after the keeper its callback refers to, so it is destroyed first.
        QuitOnSignals quitting([&keeper] { keeper.BringUpToDate(); });
        std::string told;
        // A zero timer fires only once the loop runs, so a signal sent by the work finds the loop
        // going, and `told` is filled before Run returns.
        QTimer::singleShot(0, &form, [&] { told = work(form); });
        const int status = application.Run(form);
        return std::to_string(status) + "\n" + told;
    });
}

// A new start answers the question about the text left behind with Enter (or with `button`);
// returns the text then shown, or what was asked otherwise.
std::string RestoreByEnter(const std::string& folder, QMessageBox::StandardButton button = QMessageBox::NoButton)
{
    return RunInChildProcess([&] {
        int argc = 1;
        char name[] = "kirven";
        char* argv[] = {name, nullptr};
        TApplication application(argc, argv);
        TForm1 form;
        UnsavedTextKeeper keeper(form, folder);
        QString asked;
        QTimer answer;
        // The question is modal and holds up OfferLeftText, so a timer firing in the box's own
        // event loop has to answer it. Ticks without a box do nothing.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
                if (button == QMessageBox::NoButton)
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    box->button(button)->click();
            }
        });
        answer.start(10);
        keeper.OfferLeftText();
        // Where no question came up, `asked` is still empty and the result is just "asked: ".
        if (asked != QStringLiteral("保存されていない文章が残っています。復元しますか?")) return "asked: " + asked.toStdString();
        return std::string(form.Memo1->IsModified() ? "unsaved\n" : "unmodified\n") + form.Memo1->Text();
    });
}

class QuitSignal : public testing::TestWithParam<int> { };

TEST_P(QuitSignal, EndsTheProgramWithItsTextKeptAsItWas)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    const std::string ran = RunProgram(folder, [](TForm1& form) {
        TMemo& memo = *form.Memo1;
        memo.insertPlainText(QStringLiteral("ab\u3042\nc"));
        memo.SetSelection(1, 1);
        memo.insertPlainText(QStringLiteral("X"));
        // An undo between two edits: X goes in after the a and is taken back, then Y takes its
        // place, giving aYb. The restored text must show Y and no trace of X.
        memo.undo();
        memo.insertPlainText(QStringLiteral("Y"));
        const std::string text = memo.Text();
        kill(getpid(), GetParam());
        return text;
    });
    // The exit status is 128 plus the signal's number, so 143 for SIGTERM, which is 15.
    EXPECT_EQ(ran, std::to_string(128 + GetParam()) + "\n" + "aYb\x82\xa0\r\nc");
    EXPECT_EQ(RestoreByEnter(folder), "unsaved\naYb\x82\xa0\r\nc");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGTERM, SIGHUP, SIGINT));

TEST(LeftText, IsOfferedOnlyWhileNoRunningProgramHoldsItAndDiscardRemovesIt)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/unsaved-abcdef.journal";
    std::string journal = EncodeJournalBase({});
    // The edit puts "left" into an empty text, so restoring gives exactly that word.
    AppendJournalEntry(journal, {JournalEntry::Kind::Edit, {}, {}, u"left", true});
    WriteBytes(path, journal);
    {
        // The lock lasts to the end of this block; the starts after it find the journal free.
        LockInOtherProcess running(path, LOCK_EX);
        EXPECT_EQ(RestoreByEnter(folder), "asked: ");
    }
    EXPECT_EQ(RestoreByEnter(folder, QMessageBox::Discard), "unmodified\n");
    EXPECT_FALSE(std::filesystem::exists(path));

    WriteBytes(path, journal);
    EXPECT_EQ(RestoreByEnter(folder), "unsaved\nleft");
    EXPECT_TRUE(std::filesystem::exists(path)) << "kept until saved or discarded";
}

TEST(LeftText, RestoredOverAFileWithANulSaysWhereItWasCut)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    std::filesystem::create_directory(folder);
    const std::string source = scratch.File("nul.dat");
    // The s suffix keeps the bytes from the NUL on; a plain literal would end at "ab".
    WriteBytes(source, "ab\0cd"s);
    JournalBase base;
    base.kind = JournalBase::Kind::File;
    base.path = source;
    // The hash covers only "ab", the part before the NUL, which is the text the edit at column 2
    // was made on.
    base.hash = TextHash({"ab"});
    std::string journal = EncodeJournalBase(base);
    AppendJournalEntry(journal, {JournalEntry::Kind::Edit, {0, 2}, {0, 2}, u"x", true});
    WriteBytes(folder + "/unsaved-abcdef.journal", journal);
    const std::string told = RunInChildProcess([&] {
        int argc = 1;
        char name[] = "kirven";
        char* argv[] = {name, nullptr};
        TApplication application(argc, argv);
        TForm1 form;
        UnsavedTextKeeper keeper(form, folder);
        std::string asked;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Two boxes come one after the other, the question and then the notice about the
                // NUL, so their texts are gathered in order.
                asked += box->text().toStdString() + "\n";
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        answer.start(10);
        keeper.OfferLeftText();
        return asked + form.Memo1->Text();
    });
    // The NUL has index 2 and the message counts from one, hence character 3 and byte 3. The x
    // follows "ab".
    EXPECT_EQ(told,
        "保存されていない文章が残っています。復元しますか?\n"
        "ファイル \""
            + source
            + "\" は 1 行 3 文字目 (先頭から 3 バイト目) に NUL 文字があるため、その手前までを読み込みました。"
              "NUL 文字から後ろは読み込まれていないため、このファイルに上書き保存すると失われます。\n"
              "abx");
}

TEST(QuitSignal, DuringASaveEndsTheProgramOnceTheFileIsInPlace)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    const std::string path = scratch.File("big.dat");
    std::string text;
    // 72 million bytes, to make the save last long enough for the signal to arrive during it.
    for (int line = 0; line < 4'000'000; ++line) text += "0123456789abcdef\r\n";
    const std::string ran = RunProgram(folder, [&](TForm1& form) {
        form.Memo1->ReplaceText(std::string(text));
        form.Memo1->insertPlainText(QStringLiteral("x"));
        // Sent once the save has begun its temporary file.
        std::atomic<bool> sent = false;
        std::thread signaller([&] {
            const auto begun = [&] {
                // The state folder is there already, so any other entry means the save has begun.
                // The finished file counts too, so the wait ends even if the temporary file was
                // missed.
                for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
                    if (entry.path().filename() != "state") return true;
                return false;
            };
            while (!begun()) std::this_thread::yield();
            kill(getpid(), SIGTERM);
            sent = true;
        });
        SaveDatFile(path, *form.Memo1);
        // Read before the join: after it, `sent` would be true however late the signal came.
        const bool sentDuringSave = sent;
        form.Memo1->SetUnmodified();
        emit form.TextIsFile(path);
        signaller.join();
        return sentDuringSave ? "saved" : "sent too late";
    });
    EXPECT_EQ(ran, std::to_string(128 + SIGTERM) + "\nsaved");
    EXPECT_EQ(ReadBytes(path), "x" + text);
    EXPECT_EQ(scratch.Listing(), "big.dat state ");
    // Once the text is saved, no journal may remain to be offered at the next start.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0);
}

}  // namespace
