/*
 * Drives a real TForm1 through Qt Test to check when unsaved text leads to a question: on closing,
 * on reading another file and when the desktop session ends. The table-driven tests take a history
 * string, which Live plays as keystrokes and menu actions, and a Reply, which Answering turns into
 * steps for the dialogs to come. The steps are handed to a ModalScript before the action is
 * triggered, because a modal dialog keeps the trigger from returning until it is answered.
 * Afterwards the tests look at the window, the memo and, through CheckWritten, the disk. init and
 * cleanup run around every data row, so rows share no form or folder.
 */
#include "app/application.h"
#include "app/application_title.h"
#include "app/session_end.h"
#include "support/modal_script.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>

#include <filesystem>

namespace {

// How the user answers the question whether to save the changed text; None: it is not asked.
enum class Reply { None, Save, SaveCancelledInItsDialog, SaveIntoALockedFolder, Discard, Cancel, Escape };

// What asks the window to close.
enum class CloseBy { Command, CloseBox };

// A desktop session that is ending, as the window sees it.
struct EndingSession {
    // These two methods carry the names QSessionManager uses, so this struct can take its place in
    // the call to AnswerCommitDataRequest.
    bool allowsInteraction() const { return interaction; }
    void cancel() { cancelled = true; }

    // The test sets interaction before the call and reads cancelled after it; cancelled starts
    // false, so true proves that cancel() was called.
    bool interaction = true;
    bool cancelled = false;
};

// Wraps Answer with a check of the question's wording. The button is captured by value because the
// step runs after this function has returned.
ModalScript::Step AnswerQuestion(QMessageBox::StandardButton button)
{
    return [button](QWidget* dialog) {
        QString text;
        // The dialog is answered before the wording is compared, so a mismatch is recorded without
        // the dialog waiting for an answer.
        Answer(button, &text)(dialog);
        QCOMPARE(text, Text("変更内容を保存しますか?"));
    };
}

ModalScript::Step PressEscapeOnQuestion()
{
    return [](QWidget* dialog) {
        const auto* box = qobject_cast<QMessageBox*>(dialog);
        // qobject_cast yields null for any other kind of widget, so the pointer is tested before
        // the text is read.
        QVERIFY(box && box->text() == Text("変更内容を保存しますか?"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
}

}  // namespace

// Lets QTest::addColumn and QFETCH carry the two enums. The macro specializes a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(CloseBy)

// Runs as an unprivileged user (see main), so that a folder without write permission holds.
class UnsavedTextTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        form = ShowNewForm();
        // A failure in init makes Qt Test skip the test body, so the tests may use form without
        // checking it.
        QVERIFY(form);
        folder = std::make_unique<ScratchFolder>();
        WriteBytes(folder->File("in.dat"), "from file");
        std::filesystem::create_directory(folder->File("locked"));
        // Mode 0555 allows listing and entering the folder but not creating files in it, which is
        // what makes SaveIntoALockedFolder fail.
        QCOMPARE(chmod(folder->File("locked").c_str(), 0555), 0);
    }

    void cleanup()
    {
        form.reset();
        folder.reset();
    }

    void Closing_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<CloseBy>("closeBy");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("closes");

        const auto command = CloseBy::Command;
        // An empty history plays no steps, so this row closes the window as init left it.
        QTest::newRow("fresh window closes at once") << "" << command << Reply::None << true;
        QTest::newRow("text just read closes at once") << "read" << command << Reply::None << true;
        QTest::newRow("text just written closes at once") << "type save" << command << Reply::None << true;
        QTest::newRow("edit undone closes at once") << "type undo" << command << Reply::None << true;
        // The text goes from "x", which is written, to "xx" and back to "x". Unchanged therefore
        // means equal to the last written state, not to the empty start.
        QTest::newRow("edit after a write undone closes at once") << "type save type undo" << command << Reply::None << true;
        // Here the undo leads from the written "x" back to an empty memo, which differs from the
        // file, so the question is due although the last command was an undo.
        QTest::newRow("undoing past the written text asks") << "type save undo" << command << Reply::Cancel << false;
        QTest::newRow("edit of a read text asks; Save writes and closes") << "read type" << command << Reply::Save << true;
        QTest::newRow("edit asks; Save writes and closes") << "type" << command << Reply::Save << true;
        QTest::newRow("edit asks; cancelling the save dialog keeps the window")
            << "type" << command << Reply::SaveCancelledInItsDialog << false;
        QTest::newRow("edit asks; a failed save keeps the window") << "type" << command << Reply::SaveIntoALockedFolder << false;
        QTest::newRow("edit asks; Discard closes") << "type" << command << Reply::Discard << true;
        QTest::newRow("edit asks; Cancel keeps the window") << "type" << command << Reply::Cancel << false;
        QTest::newRow("edit asks; Escape keeps the window") << "type" << command << Reply::Escape << false;
        QTest::newRow("close box: unchanged text closes at once") << "type save" << CloseBy::CloseBox << Reply::None << true;
        QTest::newRow("close box: Save writes and closes") << "type" << CloseBy::CloseBox << Reply::Save << true;
        QTest::newRow("close box: a failed save keeps the window") << "type" << CloseBy::CloseBox << Reply::SaveIntoALockedFolder << false;
        QTest::newRow("close box: Discard closes") << "type" << CloseBy::CloseBox << Reply::Discard << true;
        QTest::newRow("close box: Cancel keeps the window") << "type" << CloseBy::CloseBox << Reply::Cancel << false;
    }

    void Closing()
    {
        QFETCH(QString, history);
        QFETCH(CloseBy, closeBy);
        QFETCH(Reply, reply);
        QFETCH(bool, closes);
        Live(history);
        // Taken after the history and before the close, so it serves both as the text the memo
        // must keep and as the content a save must produce.
        const std::string text = form->Memo1->Text();
        {
            ModalScript script(Answering(reply));
            if (closeBy == CloseBy::Command)
                form->N2->trigger();
            else
                form->windowHandle()->close();  // as the close box, Alt+F4 and the system menu do
        }
        // The form is still owned by the test after it closes, so its visibility and memo can be
        // read; this relies on closing hiding the form without deleting it.
        QCOMPARE(form->isVisible(), !closes);
        QCOMPARE(form->Memo1->Text(), text);
        // Of the replies, Save alone may leave saved.dat behind; a cancelled or failed save must
        // not create it.
        CheckWritten(reply == Reply::Save, text);
    }

    void Reading_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("reads");

        QTest::newRow("fresh window reads at once") << "" << Reply::None << true;
        QTest::newRow("text just written reads at once") << "type save" << Reply::None << true;
        QTest::newRow("edit undone reads at once") << "read type undo" << Reply::None << true;
        QTest::newRow("edit asks; Save writes, then reads") << "type" << Reply::Save << true;
        QTest::newRow("edit asks; cancelling the save dialog reads nothing") << "type" << Reply::SaveCancelledInItsDialog << false;
        QTest::newRow("edit asks; a failed save reads nothing") << "type" << Reply::SaveIntoALockedFolder << false;
        QTest::newRow("edit asks; Discard reads") << "type" << Reply::Discard << true;
        // The typed text equals the content of in.dat, so comparing the memo cannot show whether
        // the file was read. The close at the end of Reading does: it must go through unasked.
        QTest::newRow("edit to the file's own text asks; Discard reads it") << "type-file" << Reply::Discard << true;
        QTest::newRow("edit asks; Cancel reads nothing") << "type" << Reply::Cancel << false;
    }

    // After a read the text counts as unchanged; where nothing was read, the edit still counts.
    void Reading()
    {
        QFETCH(QString, history);
        QFETCH(Reply, reply);
        QFETCH(bool, reads);
        Live(history);
        const std::string text = form->Memo1->Text();
        {
            std::vector<ModalScript::Step> steps = Answering(reply);
            // The dialog for the file to read comes last, after the question and any save dialog.
            // With Reply::Save the script has three steps: the question, saved.dat, then in.dat.
            // Where nothing is read that dialog does not appear, so it gets no step.
            if (reads) steps.push_back(Choose(InFile()));
            ModalScript script(steps);
            form->C1->trigger();
        }
        QCOMPARE(form->Memo1->Text(), reads ? std::string("from file") : text);
        CheckWritten(reply == Reply::Save, text);

        // Closing reveals whether the text counts as changed: after a read the script is empty and
        // the window must go, otherwise the question must come and Cancel keeps the window.
        ModalScript script(reads ? std::vector<ModalScript::Step>{} : std::vector{AnswerQuestion(QMessageBox::Cancel)});
        form->N2->trigger();
        QCOMPARE(form->isVisible(), !reads);
    }

    // Discard alone must not mark the text as unchanged. The reading is broken off twice after
    // Discard, first by cancelling the file dialog and then by choosing a file that does not
    // exist, whose error box is answered with Ok.
    void EditsStillCountWhenNoFileIsRead()
    {
        Live("type");
        const QString missing = QString::fromStdString(folder->File("missing.dat"));
        {
            ModalScript script{AnswerQuestion(QMessageBox::Discard), Cancel()};
            form->C1->trigger();
        }
        {
            ModalScript script{AnswerQuestion(QMessageBox::Discard), Choose(missing), Answer(QMessageBox::Ok)};
            form->C1->trigger();
        }
        QCOMPARE(form->Memo1->Text(), std::string("x"));
        // Had either attempt cleared the changed state, the window would close here without the
        // question.
        ModalScript script{AnswerQuestion(QMessageBox::Cancel)};
        form->N2->trigger();
        QVERIFY(form->isVisible());
    }

    void QuestionIsCaptionedWithTheTitleAndSaveIsItsDefault()
    {
        Live("type");
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        bool saveIsDefault = false;
        bool cancelIsEscape = false;
        {
            // The step copies the properties out and leaves comparing them until later, since a
            // failed comparison here would return before the key press. Capturing by reference
            // works because the step runs while trigger() is still on the stack.
            ModalScript script{[&](QWidget* dialog) {
                                   auto* box = qobject_cast<QMessageBox*>(dialog);
                                   QVERIFY(box);
                                   caption = box->windowTitle();
                                   text = box->text();
                                   buttons = box->standardButtons();
                                   saveIsDefault = box->defaultButton() == box->button(QMessageBox::Save);
                                   cancelIsEscape = box->escapeButton() == box->button(QMessageBox::Cancel);
                                   // Return presses the default button; the Cancel step that
                                   // follows is for the save dialog, which shows that Save was
                                   // taken.
                                   QTest::keyClick(box, Qt::Key_Return);
                               },
                Cancel()};
            form->N2->trigger();
        }
        QCOMPARE(caption, QString::fromStdString(ApplicationTitle()));
        // The literal pins the title itself, which the comparison with ApplicationTitle() alone
        // would not.
        QCOMPARE(caption, Text("unsaved_text_tests"));
        QCOMPARE(text, Text("変更内容を保存しますか?"));
        QCOMPARE(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QVERIFY(saveIsDefault);
        QVERIFY(cancelIsEscape);
        // The form's own title differs from the caption, so the question cannot have taken its
        // caption from there.
        QCOMPARE(form->windowTitle(), Text("KIRVEN  (Ver.1.0)"));
    }

    void SessionEnd_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<bool>("interaction");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("cancelled");

        QTest::newRow("unchanged text lets it end unasked") << "type save" << true << Reply::None << false;
        // The text is changed, yet without interaction no dialog may appear, the session is not
        // cancelled and nothing is written.
        QTest::newRow("without leave to ask it ends unasked") << "type" << false << Reply::None << false;
        QTest::newRow("Save writes and lets it end") << "type" << true << Reply::Save << false;
        QTest::newRow("cancelling the save dialog cancels it") << "type" << true << Reply::SaveCancelledInItsDialog << true;
        QTest::newRow("a failed save cancels it") << "type" << true << Reply::SaveIntoALockedFolder << true;
        QTest::newRow("Discard lets it end") << "type" << true << Reply::Discard << false;
        QTest::newRow("Cancel cancels it") << "type" << true << Reply::Cancel << true;
    }

    // The window stays open either way: the session ends the program once it ends.
    void SessionEnd()
    {
        QFETCH(QString, history);
        QFETCH(bool, interaction);
        QFETCH(Reply, reply);
        QFETCH(bool, cancelled);
        Live(history);
        const std::string text = form->Memo1->Text();
        EndingSession session;
        session.interaction = interaction;
        {
            ModalScript script(Answering(reply));
            // Called directly, so the test needs no real session manager; any dialogs run inside
            // this call.
            AnswerCommitDataRequest(session, *form);
        }
        QCOMPARE(session.cancelled, cancelled);
        QVERIFY(form->isVisible());
        QCOMPARE(form->Memo1->Text(), text);
        CheckWritten(reply == Reply::Save, text);
    }

    // Starts with changed text and an empty script, so the quit has to succeed with no question
    // answered.
    void QuittingAsksNothingMore()
    {
        Live("type");
        ModalScript script;
        // If the quit were refused, exec() would run on; this timer then ends it with 1, and the
        // comparison below fails instead of hanging.
        QTimer::singleShot(2000, [] { QCoreApplication::exit(1); });  // should the window hold the loop
        // A zero timer fires once the event loop runs, so the quit event arrives inside exec(),
        // where it can end the loop.
        QTimer::singleShot(0, [] {
            QEvent quit(QEvent::Quit);  // as the desktop session sends once it ends
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        });
        QCOMPARE(QApplication::exec(), 0);
    }

private:
    QString InFile() const { return QString::fromStdString(folder->File("in.dat")); }
    QString SavedFile() const { return QString::fromStdString(folder->File("saved.dat")); }

    // Brings the window to a state as a user would: each word one step.
    void Live(const QString& history)
    {
        // Skipping empty parts makes "" yield no steps. Steps are split at spaces, hence the
        // hyphen in "type-file".
        for (const QString& step : history.split(' ', Qt::SkipEmptyParts)) {
            if (step == "type") {
                QTest::keyClicks(form->Memo1, "x");
            } else if (step == "type-file") {
                QTest::keyClicks(form->Memo1, "from file");
            } else if (step == "undo") {
                form->Memo1->undo();
            } else if (step == "read") {
                ModalScript script{Choose(InFile())};
                form->C1->trigger();
            } else if (step == "save") {
                // Saves in the history go to earlier.dat, so that CheckWritten does not mistake
                // them for a save made in reply to the question.
                ModalScript script{Choose(QString::fromStdString(folder->File("earlier.dat")))};
                form->ASX11->trigger();
            } else {
                // QFAIL returns from Live only; the calling test runs on, but its row is already
                // recorded as failed.
                QFAIL(qPrintable("unknown step " + step));
            }
        }
    }

    // The dialogs a reply brings up, each answered.
    std::vector<ModalScript::Step> Answering(Reply reply)
    {
        const QString locked = QString::fromStdString(folder->File("locked/saved.dat"));
        switch (reply) {
        case Reply::None:
            return {};
        case Reply::Save:
            return {AnswerQuestion(QMessageBox::Save), Choose(SavedFile())};
        case Reply::SaveCancelledInItsDialog:
            return {AnswerQuestion(QMessageBox::Save), Cancel()};
        case Reply::SaveIntoALockedFolder:
            // The steps outlive this call, so the path is captured by value and the message goes
            // into a member.
            return {AnswerQuestion(QMessageBox::Save), Choose(locked), [this, locked](QWidget* dialog) {
                        Answer(QMessageBox::Ok, &failure)(dialog);
                        // The expected message holds the chosen path and the system's reason,
                        // which ties the failure to the folder's permissions and not to some other
                        // cause.
                        QCOMPARE(failure, Text("ファイル \"") + locked + Text("\". Permission denied を作成できません."));
                    }};
        case Reply::Discard:
            return {AnswerQuestion(QMessageBox::Discard)};
        case Reply::Cancel:
            return {AnswerQuestion(QMessageBox::Cancel)};
        case Reply::Escape:
            return {PressEscapeOnQuestion()};
        }
        // Not reached for the named replies; it gives the function a result on the path after the
        // switch, as an enum may hold other values.
        return {};
    }

    void CheckWritten(bool written, const std::string& text)
    {
        QCOMPARE(std::filesystem::exists(SavedFile().toStdString()), written);
        if (written) QCOMPARE(ReadBytes(SavedFile().toStdString()), text);
        // A failed save must leave nothing in the locked folder, not even an empty or partial
        // file.
        QVERIFY(std::filesystem::is_empty(folder->File("locked")));
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<ScratchFolder> folder;
    QString failure;
};

int main(int argc, char** argv)
{
    // Comes before the application and the scratch folders are created, so both belong to the
    // unprivileged user. If the switch fails the run stops with 1, as the locked folder would not
    // stop a privileged one.
    if (!BecomeUnprivilegedUser()) return 1;
    TApplication application(argc, argv);
    UnsavedTextTest test;
    // qExec returns the number of failed tests, so the exit status is 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "unsaved_text_test.moc"
