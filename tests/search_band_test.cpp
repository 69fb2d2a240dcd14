// A long find or replace in the window, held up by the test each time it asks whether to go on
// (so it takes a while however fast the machine): the progress band shows how far it has come,
// only forward, over a wrap too; its Cancel button stops it with nothing changed, and meanwhile
// the window takes no other input.
#include "app/application.h"
#include "components/find_dialog.h"
#include "components/progress_panel.h"
#include "support/modal_script.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "ui/search_commands.h"
#include "ui/unit1.h"
#include "ui/unsaved_text_keeper.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <map>

namespace {

// 64 bytes with the line end, and one holding the text to find, "目印", in its place.
const std::string Line = std::string(30, 'x') + "\x93\xFA\x96\x7B" + std::string(28, 'y') + "\r\n";
const std::string MarkedLine = std::string(30, 'x') + "\x96\xDA\x88\xF3" + std::string(28, 'y') + "\r\n";
constexpr std::size_t LineCount = std::size_t{1} << 20;  // 64 MiB
// The match's line: just before the middle, so that a find from the middle wraps to it.
constexpr std::size_t MarkedLineIndex = LineCount / 2 - 1;

std::string Text()
{
    std::string text;
    text.reserve(LineCount * Line.size());
    for (std::size_t line = 0; line < LineCount; ++line) text += line == MarkedLineIndex ? MarkedLine : Line;
    return text;
}

std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) contents[entry.path().filename()] = ReadBytes(entry.path());
    return contents;
}

// Makes each question of a search whether to go on take 80 ms while it lives, longer than the
// band waits between two tellings, so that each question's progress is shown.
class SlowSearch {
public:
    explicit SlowSearch(TForm1& form)
        : connection_(QObject::connect(form.findChild<SearchCommands*>(), &SearchCommands::SearchGoesOn, [] { QThread::msleep(80); }))
    {
    }
    ~SlowSearch() { QObject::disconnect(connection_); }
    SlowSearch(const SlowSearch&) = delete;
    SlowSearch& operator=(const SlowSearch&) = delete;

private:
    QMetaObject::Connection connection_;
};

// While the band shows, every few milliseconds: what it says and its bar's value, and `step`
// (once it has returned true, no more); and the bar's last value as the band ends.
class BandWatch {
public:
    BandWatch(
        TForm1& form, std::function<bool()> step = [] { return false; })
    {
        auto* panel = form.findChild<ProgressPanel*>();
        QObject::connect(&timer_, &QTimer::timeout, [this, panel, step = std::move(step)] {
            if (!panel->isVisible()) return;
            doing = panel->findChild<QLabel*>()->text();
            buttonShown = panel->CancelButton()->isVisible();
            values.push_back(panel->Bar()->value());
            if (!stepped) stepped = step();
        });
        timer_.start(5);
        ended_ = QObject::connect(panel, &ProgressPanel::Ended, [this, panel] {
            if (!values.empty()) values.push_back(panel->Bar()->value());
        });
    }

    QString doing;
    bool buttonShown = false;
    std::vector<int> values;
    bool stepped = false;

    ~BandWatch() { QObject::disconnect(ended_); }
    BandWatch(const BandWatch&) = delete;
    BandWatch& operator=(const BandWatch&) = delete;

private:
    QTimer timer_;
    QMetaObject::Connection ended_;
};

}  // namespace

class SearchBandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WriteBytes(folder.File("long.dat"), Text()); }

    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        form->ReadFiles({folder.File("long.dat")});
        QCOMPARE(form->Memo1->Store().LineCount(), LineCount + 1);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
    }

    void cleanup() { form.reset(); }

    // From the middle to the end, then from the start to the match just before the middle: the
    // bar goes forward over the wrap, counted as one whole, and ends near the full bar.
    void TheBarGoesForwardOverAFindThatWraps()
    {
        const TextPlace middle{form->Memo1->Store().FirstPieceOfLine(LineCount / 2), 0};
        form->Memo1->SelectPlaces(middle, middle);
        FindDialog* dialog = OpenDialog(Qt::Key_F);
        QVERIFY(dialog);
        dialog->SetFindText(QStringLiteral("目印"));
        {
            const SlowSearch slow(*form);
            BandWatch band(*form);
            {
                ModalScript noMessage;
                dialog->findChild<QPushButton*>(QStringLiteral("findNext"))->click();
            }
            QCOMPARE(band.doing, QStringLiteral("検索中..."));
            QVERIFY(band.buttonShown);
            QVERIFY(band.values.size() >= 3);
            QVERIFY(std::is_sorted(band.values.begin(), band.values.end()));
            const int full = form->findChild<ProgressPanel*>()->Bar()->maximum();
            QVERIFY2(band.values.front() < full / 2, qPrintable(QString::number(band.values.front())));  // before the wrap
            QVERIFY2(band.values.back() >= full * 9 / 10, qPrintable(QString::number(band.values.back())));
        }
        QVERIFY(!form->findChild<ProgressPanel*>()->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(form->Memo1->Store().LineOfPiece(form->Memo1->SelectedPlaces().first.piece), MarkedLineIndex);
        QCOMPARE(form->Memo1->SelectedText(), QStringLiteral("目印"));
    }

    // The Cancel button, clicked once the band shows, stops a find: the selection stays, nothing
    // is said, and no key, click, shortcut or press of the dialog's buttons got through
    // meanwhile. Then a find that is let run finds the match.
    void TheCancelButtonStopsAFindAndTheNextFindWorks()
    {
        TMemo* memo = form->Memo1;
        memo->SetSelection(130, 135);
        FindDialog* dialog = OpenDialog(Qt::Key_F);
        QVERIFY(dialog);
        dialog->SetFindText(QStringLiteral("目印"));
        const std::string text = memo->Text();
        bool stillSearching = false;
        {
            const SlowSearch slow(*form);
            BandWatch band(*form, [&] {
                QTest::keyClicks(memo, "q");
                QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, {5, 5});
                QTest::keyClick(memo, Qt::Key_H, Qt::ControlModifier);
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("findNext")), Qt::LeftButton);
                stillSearching = form->findChild<ProgressPanel*>()->isVisible() && !QApplication::activeModalWidget();
                QTest::mouseClick(form->findChild<ProgressPanel*>()->CancelButton(), Qt::LeftButton);
                return true;
            });
            {
                ModalScript noMessage;
                dialog->findChild<QPushButton*>(QStringLiteral("findNext"))->click();
            }
            QVERIFY(band.stepped);
        }
        QVERIFY(stillSearching);
        QVERIFY(!form->findChild<ProgressPanel*>()->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(Selection(), (std::pair{130, 135}));
        QVERIFY(memo->Text() == text);
        QVERIFY(!memo->IsModified());
        for (auto* other : form->findChildren<FindDialog*>()) QVERIFY(other == dialog || !other->isVisible());

        {
            ModalScript noMessage;
            QTest::keyClick(memo, Qt::Key_F3);
        }
        QCOMPARE(memo->Store().LineOfPiece(memo->SelectedPlaces().first.piece), MarkedLineIndex);
        QCOMPARE(memo->SelectedText(), QStringLiteral("目印"));
    }

    // A replacement of every match stopped by the Cancel button replaces nothing: the text, its
    // undo history and its journal stay as they were; one let run after it replaces the match.
    void AReplaceAllStoppedChangesNothing()
    {
        const ScratchFolder state;
        UnsavedTextKeeper keeper(*form, state.Path().string());
        TMemo* memo = form->Memo1;
        QTest::keyClicks(memo, "k");
        memo->SetSelection(70, 72);
        keeper.BringUpToDate();
        const auto journal = FolderContents(state.Path().string());
        QVERIFY(!journal.empty());
        const std::string text = memo->Text();
        const int step = memo->HistoryIndex();

        FindDialog* dialog = OpenDialog(Qt::Key_H);
        QVERIFY(dialog);
        dialog->SetFindText(QStringLiteral("目印"));
        dialog->findChild<QLineEdit*>(QStringLiteral("replacementText"))->setText(QStringLiteral("置換"));
        {
            const SlowSearch slow(*form);
            BandWatch band(*form, [&] {
                QTest::mouseClick(form->findChild<ProgressPanel*>()->CancelButton(), Qt::LeftButton);
                return true;
            });
            {
                ModalScript noMessage;
                dialog->findChild<QPushButton*>(QStringLiteral("replaceAll"))->click();
            }
            QVERIFY(band.stepped);
            QCOMPARE(band.doing, QStringLiteral("置換中..."));
        }
        QVERIFY(memo->Text() == text);
        QCOMPARE(memo->HistoryIndex(), step);
        QCOMPARE(Selection(), (std::pair{70, 72}));
        keeper.BringUpToDate();
        QVERIFY(FolderContents(state.Path().string()) == journal);

        QString told;
        {
            ModalScript script{Answer(QMessageBox::Ok, &told)};
            dialog->findChild<QPushButton*>(QStringLiteral("replaceAll"))->click();
        }
        QCOMPARE(told, QStringLiteral("1 個の文字列を置換しました。"));
        memo->undo();
        QVERIFY(memo->Text() == text);
        memo->undo();  // the keystroke, the step before
        QVERIFY(memo->Text() == text.substr(1));
        QVERIFY(!memo->IsModified());
    }

    // Closing the window while a find runs waits for the find's end, as for a read; the window
    // then closes as it would have.
    void ClosingWhileFindingWaitsForTheFind()
    {
        FindDialog* dialog = OpenDialog(Qt::Key_F);
        QVERIFY(dialog);
        dialog->SetFindText(QStringLiteral("目印"));
        bool closedAtOnce = true;
        {
            const SlowSearch slow(*form);
            BandWatch band(*form, [&] {
                closedAtOnce = form->close();
                return true;
            });
            {
                ModalScript noMessage;
                dialog->findChild<QPushButton*>(QStringLiteral("findNext"))->click();
            }
            QVERIFY(band.stepped);
        }
        QVERIFY(!closedAtOnce);
        QCOMPARE(form->Memo1->SelectedText(), QStringLiteral("目印"));
        QTRY_VERIFY(!form->isVisible());
    }

private:
    // Ctrl+F or Ctrl+H: the dialog it opens.
    FindDialog* OpenDialog(Qt::Key key)
    {
        QTest::keyClick(form->Memo1, key, Qt::ControlModifier);
        const QString title = key == Qt::Key_F ? QStringLiteral("検索") : QStringLiteral("置換");
        for (auto* dialog : form->findChildren<FindDialog*>())
            if (dialog->windowTitle() == title && dialog->isVisible()) return dialog;
        return nullptr;
    }

    std::pair<int, int> Selection() const { return {form->Memo1->AnchorPosition(), form->Memo1->CaretPosition()}; }

    ScratchFolder folder;
    std::unique_ptr<TForm1> form;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    SearchBandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "search_band_test.moc"
