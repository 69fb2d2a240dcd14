// A read or a save held up half-way (the system-call spy stops its thread at a chosen call): the
// window paints on and shows how far the work has come, takes no input but Escape, and a stop
// leaves the text, the file and the journal as they were.
#include "app/application.h"
#include "os/state_folder.h"
#include "components/progress_panel.h"
#include "support/modal_script.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "support/system_call_spy.h"
#include "ui/file_change_watch.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <QApplication>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Holds the work's thread where it is reached, until the test lets it go on.
class Gate {
public:
    void Wait()
    {
        std::unique_lock lock(mutex_);
        // A test that failed before opening would otherwise hang.
        opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }
    void Open()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Calls `step` every few milliseconds once the window's progress shows, until it returns true.
class WhileProgressShows {
public:
    WhileProgressShows(TForm1& form, std::function<bool()> step)
    {
        QObject::connect(&timer_, &QTimer::timeout, [&form, step = std::move(step), this] {
            auto* panel = form.findChild<ProgressPanel*>();
            if (!done_ && panel && panel->isVisible()) done_ = step();
        });
        timer_.start(5);
    }
    bool Done() const { return done_; }

private:
    QTimer timer_;
    bool done_ = false;
};

// A text of `lines` lines in Shift_JIS, each 64 bytes with its line end.
std::string Lines(std::size_t count, char letter)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string(30, letter) + "\x93\xFA\x96\x7B" + std::string(28, letter) + "\r\n";
    return text;
}

// Three of the work's steps of 1 MiB.
const std::string Large = Lines(3 * (1 << 20) / 64, 'L');

std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) contents[entry.path().filename()] = ReadBytes(entry.path());
    return contents;
}

QProgressBar* BarOf(TForm1& form)
{
    return form.findChild<ProgressPanel*>()->Bar();
}

}  // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

private slots:
    // Backups of saves in place go to a state folder of this test's own.
    void initTestCase()
    {
        stateHome = std::make_unique<ScratchFolder>();
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(stateHome->Path().string()));
    }

    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        folder = std::make_unique<ScratchFolder>();
        WriteBytes(folder->File("before.dat"), "before\r\n");
        WriteBytes(folder->File("large.dat"), Large);
    }

    void cleanup()
    {
        form.reset();
        folder.reset();
    }

    // The read waits after its second MiB: the window repaints, shows a third done, takes no key,
    // click or menu shortcut, and Escape stops it with the text, its file and its edit kept.
    void ReadStoppedByEscapeChangesNothing()
    {
        form->ReadFiles({folder->File("before.dat")});
        QTest::keyClicks(form->Memo1, "x");
        const std::string followed = form->findChild<FileChangeWatch*>()->Path();
        const QString caption = form->windowTitle();
        PaintCount viewport(form->Memo1->viewport());

        SystemCallSpy spy;
        Gate gate;
        spy.afterRead = [&gate](int reads) {
            if (reads == 2) gate.Wait();  // the first MiB is told once it is in
        };
        int shownDone = -1;
        int paintsBefore = 0;
        bool popupOpened = false;
        bool repainted = false;
        int state = 0;
        WhileProgressShows during(*form, [&] {
            if (state++ == 0) {
                shownDone = BarOf(*form)->value();
                paintsBefore = viewport.paints;
                form->Memo1->viewport()->update();  // as an expose after the window was covered
                QTest::keyClicks(form->Memo1, "q");
                QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
                const QRect file = form->MainMenu1->actionGeometry(form->F1->menuAction());
                QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, file.center());
                popupOpened = QApplication::activePopupWidget() != nullptr;
                return false;
            }
            if (viewport.paints == paintsBefore) return false;
            repainted = true;
            QTest::keyClick(form->Memo1, Qt::Key_Escape);
            gate.Open();
            return true;
        });
        {
            ModalScript script{Answer(QMessageBox::Discard), Choose(QString::fromStdString(folder->File("large.dat")))};
            form->C1->trigger();
        }
        QVERIFY(during.Done());
        QVERIFY(repainted);
        QCOMPARE(shownDone, BarOf(*form)->maximum() / 3);
        QVERIFY(!popupOpened);
        QCOMPARE(form->Memo1->Text(), "xbefore\r\n");
        QVERIFY(form->Memo1->IsModified());
        QCOMPARE(form->findChild<FileChangeWatch*>()->Path(), followed);
        QCOMPARE(form->windowTitle(), caption);
        QVERIFY(!form->findChild<ProgressPanel*>()->isVisible());

        // The editor goes on as before: an undo, and a read that is let run.
        QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Memo1->Text(), "before\r\n");
        QVERIFY(!form->Memo1->IsModified());
        form->ReadFiles({folder->File("large.dat")});
        QCOMPARE(form->Memo1->Text(), Large);
    }

    // The Cancel button stops a read made of a file given, over a text whose journal is kept:
    // the journal stays as it was, and goes on with the next keystroke.
    void ReadStoppedByCancelKeepsTheJournal()
    {
        const std::string journals = folder->File("state");
        UnsavedTextKeeper keeper(*form, journals);
        form->ReadFiles({folder->File("before.dat")});
        QTest::keyClicks(form->Memo1, "ab");
        keeper.BringUpToDate();
        const auto kept = FolderContents(journals);
        QVERIFY(!kept.empty());

        SystemCallSpy spy;
        Gate gate;
        spy.afterRead = [&gate](int reads) {
            if (reads == 1) gate.Wait();
        };
        WhileProgressShows during(*form, [&] {
            form->findChild<ProgressPanel*>()->CancelButton()->click();
            gate.Open();
            return true;
        });
        {
            ModalScript script{Answer(QMessageBox::Discard)};
            form->ReadFiles({folder->File("large.dat")});
        }
        QVERIFY(during.Done());
        QCOMPARE(form->Memo1->Text(), "abbefore\r\n");
        QVERIFY(form->Memo1->IsModified());
        keeper.BringUpToDate();
        QVERIFY(FolderContents(journals) == kept);
        QTest::keyClicks(form->Memo1, "c");
        keeper.BringUpToDate();
        QVERIFY(FolderContents(journals) != kept);
    }

    void SaveStoppedLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<int>("shownDone");  // of the bar's 1000
        QTest::newRow("a temporary file to be renamed over it") << false << 333;
        // Its 3 MiB copied to the backup, then a line and 1 MiB written over it.
        QTest::newRow("written in place over a file with two names, from its backup") << true << 666;
    }

    // The save waits before its third write into the file it makes (the temporary file, or the
    // file itself once its backup is made): the edited line, then 1 MiB, written. Escape stops it. The file holds
    // its former bytes, no temporary file or backup is left, the text is still unsaved, and the
    // next save writes it.
    void SaveStoppedLeavesTheFileAsItWas()
    {
        QFETCH(bool, inPlace);
        QFETCH(int, shownDone);
        const std::string path = folder->File("large.dat");
        if (inPlace) fs::create_hard_link(path, folder->File("other name.dat"));
        form->ReadFiles({path});
        QTest::keyClicks(form->Memo1, "edit ");
        const std::string listing = folder->Listing();

        SystemCallSpy spy;
        Gate gate;
        int reservations = 0;
        int writes = 0;
        spy.beforeChange = [&](const char* call, int) {
            if (std::string_view(call) == "fallocate") ++reservations;
            // The backup's room is reserved, then the file's.
            if (std::string_view(call) == "pwrite" && reservations == (inPlace ? 2 : 0) && ++writes == 3) gate.Wait();
        };
        int shown = -1;
        WhileProgressShows during(*form, [&] {
            shown = BarOf(*form)->value();
            QTest::keyClick(form->Memo1, Qt::Key_Escape);
            gate.Open();
            return true;
        });
        {
            ModalScript script{Choose(QString::fromStdString(path)), Answer(QMessageBox::Yes)};
            form->ASX11->trigger();
        }
        QVERIFY(during.Done());
        QCOMPARE(shown, shownDone);
        QVERIFY(ReadBytes(path) == Large);
        QCOMPARE(folder->Listing(), listing);
        QVERIFY(!fs::exists(StateFolderPath()) || fs::is_empty(StateFolderPath()));
        QVERIFY(form->Memo1->IsModified());

        spy.beforeChange = nullptr;
        QTest::keyClicks(form->Memo1, "more ");
        {
            ModalScript script{Choose(QString::fromStdString(path)), Answer(QMessageBox::Yes)};
            form->ASX11->trigger();
        }
        QVERIFY(ReadBytes(path) == "edit more " + Large);
        if (inPlace) QVERIFY(ReadBytes(folder->File("other name.dat")) == "edit more " + Large);
        QCOMPARE(folder->Listing(), listing);
        QVERIFY(!form->Memo1->IsModified());
    }

    // Closing while a read runs waits for its end; the window then closes as it would have.
    void ClosingWhileReadingWaitsForTheRead()
    {
        SystemCallSpy spy;
        Gate gate;
        spy.afterRead = [&gate](int reads) {
            if (reads == 1) gate.Wait();
        };
        bool closedAtOnce = true;
        WhileProgressShows during(*form, [&] {
            closedAtOnce = form->close();
            gate.Open();
            return true;
        });
        form->ReadFiles({folder->File("large.dat")});
        QVERIFY(during.Done());
        QVERIFY(!closedAtOnce);
        QCOMPARE(form->Memo1->Text(), Large);
        QTRY_VERIFY(!form->isVisible());
    }

private:
    std::unique_ptr<ScratchFolder> stateHome;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ScratchFolder> folder;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    LongWorkTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "long_work_test.moc"
