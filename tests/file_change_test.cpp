#include "app/application.h"
#include "support/modal_script.h"
#include "support/other_process.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "ui/file_change_watch.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

using ChangeOnDisk = void (*)(const std::string& path);

// Each leaves bytes of another size than the window's file ("first\r\n") unless it only touches
// the file: a rewrite within one tick of the file system's clock keeps its times.
void Touch(const std::string& path)
{
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void RewriteInAnotherProcess(const std::string& path)
{
    RunInChildProcess([&] {
        WriteBytes(path, "other program\r\n");
        return std::string();
    });
}

void ReplaceByRename(const std::string& path)
{
    WriteBytes(path + ".new", "other program\r\n");
    std::filesystem::rename(path + ".new", path);
}

// The former file lives on under another name: a watch on it stays with it and sees nothing.
void ReplaceByRenameKeepingAnotherLink(const std::string& path)
{
    std::filesystem::create_hard_link(path, path + ".link");
    ReplaceByRename(path);
}

// The window's own saves then write the file in place, as it has two names.
void RewriteThroughAnotherLink(const std::string& path)
{
    std::filesystem::create_hard_link(path, path + ".link");
    WriteBytes(path + ".link", "other program\r\n");
}

void Remove(const std::string& path)
{
    std::filesystem::remove(path);
}

QString Quoted(const std::string& path)
{
    return Text("ファイル \"") + QString::fromStdString(path) + Text("\" は他のプログラムによって");
}

QString OfferToReadAgain(const std::string& path)
{
    return Quoted(path) + Text("変更されました。読み込み直しますか?");
}

QString AskToOverwrite(const std::string& path)
{
    return Quoted(path) + Text("変更されています。上書きしますか?");
}

QString AskToMakeAgain(const std::string& path)
{
    return Quoted(path) + Text("削除されています。保存して作り直しますか?");
}

// Answers the question about a changed file by a key, keeping its text.
ModalScript::Step Press(Qt::Key key, QString& text)
{
    return [key, &text](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY2(box, "expected a message box");
        text = box->text();
        QTest::keyClick(box, key);
    };
}

// The window's watch, not one of its file dialogs'.
QFileSystemWatcher* WatcherOf(TForm1& form)
{
    return form.findChild<FileChangeWatch*>()->findChild<QFileSystemWatcher*>();
}

// What inotify has told the window's watch of the file or its folder since this was made.
class WatchEvents {
public:
    explicit WatchEvents(TForm1& form)
        : files_(WatcherOf(form), &QFileSystemWatcher::fileChanged), folders_(WatcherOf(form), &QFileSystemWatcher::directoryChanged)
    {
    }

    bool Arrived() const { return files_.count() + folders_.count() > 0; }

private:
    QSignalSpy files_;
    QSignalSpy folders_;
};

void Activate(TForm1& form)
{
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activation);
}

}  // namespace

Q_DECLARE_METATYPE(ChangeOnDisk)

class FileChangeTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        folder = std::make_unique<ScratchFolder>();
        path = folder->File("shared.dat");
        WriteBytes(path, "first\r\n");
    }

    void cleanup() { folder.reset(); }

    void TwoWindowsOnOneFileSeeEachOthersSaves()
    {
        const auto a = ShowNewForm();
        const auto b = ShowNewForm();
        QVERIFY(a && b);
        a->ReadFiles({path});
        b->ReadFiles({path});
        const QString name = QString::fromStdString(path);

        QString question;
        QTest::keyClicks(a->Memo1, "A ");
        {
            // The file dialog's "replace?", then the offer to B, whose text is unchanged.
            ModalScript script{Choose(name), Answer(QMessageBox::Yes), Answer(QMessageBox::Yes, &question)};
            a->ASX11->trigger();
            QTRY_COMPARE(b->Memo1->Text(), std::string("A first\r\n"));
        }
        QCOMPARE(question, OfferToReadAgain(path));
        QVERIFY(!b->Memo1->IsModified());

        // While B holds edits it is not asked when A saves, only before it saves over A's file.
        QTest::keyClicks(b->Memo1, "B ");
        QTest::keyClicks(a->Memo1, "A ");
        {
            QSignalSpy told(b->findChild<FileChangeWatch*>(), &FileChangeWatch::Changed);
            ModalScript script{Choose(name), Answer(QMessageBox::Yes)};
            a->ASX11->trigger();
            QTRY_VERIFY(told.count() > 0);
        }
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            question.clear();
            {
                ModalScript script{Choose(name), Answer(QMessageBox::Yes), Press(key, question)};
                b->ASX11->trigger();
            }
            QCOMPARE(question, AskToOverwrite(path));
            QCOMPARE(ReadBytes(path), std::string("A A first\r\n"));
            QCOMPARE(b->Memo1->Text(), std::string("B A first\r\n"));
            QVERIFY(b->Memo1->IsModified());
        }
        {
            // A close that waits on the save it declined stays open.
            ModalScript script{Answer(QMessageBox::Save), Choose(name), Answer(QMessageBox::Yes), Answer(QMessageBox::No)};
            QVERIFY(!b->close());
        }
        QVERIFY(b->isVisible());
        QCOMPARE(ReadBytes(path), std::string("A A first\r\n"));

        question.clear();
        {
            // Overwriting is B's to choose; then A, unchanged, is offered B's text and declines.
            ModalScript script{Choose(name), Answer(QMessageBox::Yes), Answer(QMessageBox::Yes), Answer(QMessageBox::No, &question)};
            b->ASX11->trigger();
            QCOMPARE(ReadBytes(path), std::string("B A first\r\n"));
            QTRY_COMPARE(question, OfferToReadAgain(path));
        }
        QCOMPARE(a->Memo1->Text(), std::string("A A first\r\n"));
        {
            ModalScript none;  // not asked again about the change A declined
            Activate(*a);
        }
    }

    void AChangeByAnotherProgramIsNoticed_data()
    {
        QTest::addColumn<ChangeOnDisk>("change");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::newRow("touched, its time only") << &Touch << QByteArray("first\r\n");
        QTest::newRow("rewritten by another process") << &RewriteInAnotherProcess << QByteArray("other program\r\n");
        QTest::newRow("replaced by a rename") << &ReplaceByRename << QByteArray("other program\r\n");
        QTest::newRow("replaced by a rename, the former file linked elsewhere")
            << &ReplaceByRenameKeepingAnotherLink << QByteArray("other program\r\n");
        QTest::newRow("rewritten through another link") << &RewriteThroughAnotherLink << QByteArray("other program\r\n");
    }

    void AChangeByAnotherProgramIsNoticed()
    {
        QFETCH(ChangeOnDisk, change);
        QFETCH(QByteArray, onDisk);
        const auto form = ShowNewForm();
        QVERIFY(form);
        form->ReadFiles({path});
        const QString name = QString::fromStdString(path);

        // Unchanged text: offered to read again, once; declining keeps the text.
        QString question;
        {
            ModalScript script{Answer(QMessageBox::No, &question)};
            change(path);
            QTRY_COMPARE(question, OfferToReadAgain(path));
            Activate(*form);
        }
        QCOMPARE(form->Memo1->Text(), std::string("first\r\n"));

        // Saving over it asks although the text is unchanged.
        {
            ModalScript script{Choose(name), Answer(QMessageBox::Yes), Answer(QMessageBox::No, &question)};
            form->ASX11->trigger();
        }
        QCOMPARE(question, AskToOverwrite(path));
        QCOMPARE(QByteArray::fromStdString(ReadBytes(path)), onDisk);

        // The watch is on the file that stands at the path now: a later write in place is seen.
        {
            ModalScript script{Answer(QMessageBox::Yes)};
            WriteBytes(path, "written in place\r\n");
            QTRY_COMPARE(form->Memo1->Text(), std::string("written in place\r\n"));
        }

        // The window's own save is never taken for a change, however inotify tells of it.
        QTest::keyClicks(form->Memo1, "own ");
        {
            WatchEvents events(*form);
            ModalScript script{Choose(name), Answer(QMessageBox::Yes)};
            form->ASX11->trigger();
            QTRY_VERIFY(events.Arrived());
            Activate(*form);
        }
        QCOMPARE(ReadBytes(path), std::string("own written in place\r\n"));
    }

    // The text of a file restored from a journal a former run left: a change to the file made
    // after the restore is asked about before the save writes over it, as after a read. Before,
    // the window did not follow a file it restored over, and the save overwrote the change unasked.
    void AFileRestoredOverIsWatched()
    {
        const std::string state = folder->File("state");
        {
            TForm1 killed;
            UnsavedTextKeeper keeper(killed, state);
            killed.ReadFiles({path});
            QTest::keyClicks(killed.Memo1, "unsaved ");
            keeper.BringUpToDate();
            std::filesystem::copy(state, state + "-left", std::filesystem::copy_options::recursive);
        }
        std::filesystem::remove_all(state);
        std::filesystem::rename(state + "-left", state);

        const auto form = ShowNewForm();
        QVERIFY(form);
        UnsavedTextKeeper keeper(*form, state);
        {
            ModalScript script{Answer(QMessageBox::Yes)};
            keeper.OfferLeftText();
        }
        QCOMPARE(form->Memo1->Text(), std::string("unsaved first\r\n"));
        RewriteInAnotherProcess(path);
        QString question;
        {
            ModalScript script{Choose(QString::fromStdString(path)), Answer(QMessageBox::Yes), Answer(QMessageBox::No, &question)};
            form->ASX11->trigger();
        }
        QCOMPARE(question, AskToOverwrite(path));
        QCOMPARE(ReadBytes(path), std::string("other program\r\n"));
    }

    void ARemovedFileIsSaidBeforeSaving()
    {
        const auto form = ShowNewForm();
        QVERIFY(form);
        form->ReadFiles({path});
        const QString name = QString::fromStdString(path);
        {
            ModalScript none;  // nothing to read again
            WatchEvents events(*form);
            Remove(path);
            QTRY_VERIFY(events.Arrived());
            Activate(*form);
        }
        QString question;
        {
            ModalScript script{Choose(name), Answer(QMessageBox::No, &question)};
            form->ASX11->trigger();
        }
        QCOMPARE(question, AskToMakeAgain(path));
        QVERIFY(!std::filesystem::exists(path));
        {
            ModalScript script{Choose(name), Answer(QMessageBox::Yes)};
            form->ASX11->trigger();
        }
        QCOMPARE(ReadBytes(path), std::string("first\r\n"));

        // Made again by another program: that is a change to read.
        Remove(path);
        {
            ModalScript script{Answer(QMessageBox::Yes)};
            WriteBytes(path, "made again\r\n");
            QTRY_COMPARE(form->Memo1->Text(), std::string("made again\r\n"));
        }
    }

    void AChangeWhileADialogIsOpenIsAskedOnceItCloses()
    {
        const auto form = ShowNewForm();
        QVERIFY(form);
        form->ReadFiles({path});
        QString question;
        {
            ModalScript script{[this, &form](QWidget* dialog) {
                                   WatchEvents events(*form);
                                   RewriteInAnotherProcess(path);
                                   QTRY_VERIFY(events.Arrived());
                                   Cancel()(dialog);
                               },
                Answer(QMessageBox::Yes, &question)};
            form->C1->trigger();
            QTRY_COMPARE(form->Memo1->Text(), std::string("other program\r\n"));
        }
        QCOMPARE(question, OfferToReadAgain(path));
    }

    void ActivationNoticesWhatTheWatchMissed()
    {
        const auto form = ShowNewForm();
        QVERIFY(form);
        form->ReadFiles({path});
        WatcherOf(*form)->blockSignals(true);
        {
            ModalScript none;
            QFileSystemWatcher ours({QString::fromStdString(path)});
            QSignalSpy told(&ours, &QFileSystemWatcher::fileChanged);
            RewriteInAnotherProcess(path);
            QTRY_VERIFY(told.count() > 0);  // inotify has told of it by now
        }
        QString question;
        {
            ModalScript script{Answer(QMessageBox::Yes, &question)};
            Activate(*form);
        }
        QCOMPARE(question, OfferToReadAgain(path));
        QCOMPARE(form->Memo1->Text(), std::string("other program\r\n"));
    }

private:
    std::unique_ptr<ScratchFolder> folder;
    std::string path;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    FileChangeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_change_test.moc"
