/*
 * Triggers the File menu's commands on a real window, answers the dialogs they open from a script,
 * and then checks the editor's text, the messages and the bytes on disk. A command returns only
 * after its dialogs have closed, so the script has to be in place before the trigger, and results
 * can be compared right after it. The steps of a script are listed in the order the dialogs come
 * up. Each test gets its own window and scratch folder, so remembered names and filters start out
 * unset.
 */
#include "app/application.h"
#include "support/modal_script.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <optional>

namespace {

// Records what the file dialog offers: the name in its name field and its chosen filter.
ModalScript::Step RecordOffer(QString& name, QString& filter)
{
    // Holds references to the caller's strings, which must outlive the script. With nothing
    // selected, value(0) gives an empty name. Rejecting the dialog at the end means that looking
    // at the offer neither reads nor writes a file.
    return [&name, &filter](QWidget* dialog) {
        QFileDialog* fileDialog = AsFileDialog(dialog);
        name = fileDialog->selectedFiles().value(0);
        filter = fileDialog->selectedNameFilter();
        fileDialog->reject();
    };
}

}  // namespace

class FileMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        folder = std::make_unique<ScratchFolder>();
    }

    void cleanup()
    {
        // Explicit, so that the window goes before its folder; the members' own destruction would
        // run the other way round.
        form.reset();
        folder.reset();
    }

    // Compares the actions themselves and not just their texts, so the order and the place of the
    // separator are fixed too.
    void MenuHoldsTheThreeCommands()
    {
        QCOMPARE(form->MainMenu1->actions().size(), 1);
        QCOMPARE(form->MainMenu1->actions()[0], form->F1->menuAction());
        QCOMPARE(form->F1->title(), Text("ファイル(&F)"));
        const QList<QAction*> items{form->C1, form->ASX11, form->N3, form->N2};
        QCOMPARE(form->F1->actions(), items);
        QCOMPARE(form->C1->text(), Text("DATファイル読込(&1)"));
        QCOMPARE(form->ASX11->text(), Text("DATファイル作成(&2)"));
        QVERIFY(form->N3->isSeparator());
        QCOMPARE(form->N2->text(), Text("閉じる(&Z)"));
        for (QAction* item : items) {
            // The commands are reached through the letters marked with & while the menu is open,
            // and have no shortcut of their own.
            QVERIFY(item->shortcut().isEmpty());
            QVERIFY(item->isEnabled());
        }
    }

    void DialogsShowTheFilterAsItStands()
    {
        QStringList shown;
        QString defaultSuffix;
        bool nativeOff = false;
        {
            ModalScript script{[&](QWidget* dialog) {
                QFileDialog* fileDialog = AsFileDialog(dialog);
                // Finds the type list by its object name inside Qt's own dialog; a native dialog
                // has no such child, which is one reason the native one must be off.
                auto* types = fileDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                for (int i = 0; i < types->count(); ++i) shown += types->itemText(i);
                defaultSuffix = fileDialog->defaultSuffix();
                nativeOff = fileDialog->testOption(QFileDialog::DontUseNativeDialog);
                fileDialog->reject();
            }};
            form->C1->trigger();
        }
        QCOMPARE(shown, QStringList({Text("DATファイル (*.dat)"), Text("すべてのファイル (*.*)")}));
        QCOMPARE(defaultSuffix, Text("asx"));
        QVERIFY(nativeOff);
        // The filter string is pairs of label and pattern split by |, so four parts give two
        // filters. Each gets a last bracket with the pattern to match: *.dat is spelled out to
        // match either case, and *.* becomes * so that names without a dot match too. The list in
        // the dialog shows the labels without that bracket.
        QCOMPARE(NameFiltersOf(Text("DATファイル (*.dat)|*.dat|すべてのファイル (*.*)|*.*")),
            QStringList({Text("DATファイル (*.dat) (*.[dD][aA][tT])"), Text("すべてのファイル (*.*) (*)")}));
    }

    void ReadAndWriteThroughTheMenuByteForByte()
    {
        // Beyond one ordinary line this holds a line feed without a carriage return and a byte 81
        // that the line feed cannot complete. Treating that line feed as a line break would write
        // it back as CR LF and fail the comparison.
        const std::string bytes = "\x93\xFA\x96\x7B\r\n\xED\x40\x81\n\x80";
        WriteBytes(folder->File("in.dat"), bytes);
        {
            ModalScript script{Choose(QString::fromStdString(folder->File("in.dat")))};
            form->C1->trigger();
        }
        QCOMPARE(form->Memo1->toPlainText().left(3), Text("日本\n"));
        {
            ModalScript script{Choose(QString::fromStdString(folder->File("out.dat")))};
            form->ASX11->trigger();
        }
        QCOMPARE(ReadBytes(folder->File("out.dat")), bytes);
        QCOMPARE(form->windowTitle(), Text("KIRVEN  (Ver.1.0)"));

        {
            ModalScript script{Choose(QString::fromStdString(folder->File("typed")))};  // no extension typed
            form->ASX11->trigger();
        }
        // The default suffix is added to a name typed without one, so "typed" is written as
        // "typed.asx".
        QCOMPARE(ReadBytes(folder->File("typed.asx")), bytes);
    }

    void CancellingChangesNothing()
    {
        form->Memo1->ReplaceText("kept");
        {
            ModalScript script{Cancel()};
            form->C1->trigger();
        }
        {
            ModalScript script{Cancel()};
            form->ASX11->trigger();
        }
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("kept"));
        // An empty listing shows that the cancelled save left no file behind, not even an empty
        // one.
        QCOMPARE(QString::fromStdString(folder->Listing()), QString());
        // A cancelled dialog must not store a name either, or the next command would offer it.
        QVERIFY(form->OpenDialog1->FileName().isEmpty());
        QVERIFY(form->SaveDialog1->FileName().isEmpty());
    }

    void TypedMissingNameFailsWithTheFullPath()
    {
        const QString missing = QString::fromStdString(folder->File("missing.dat"));
        QString message;
        {
            // The dialog lets a name through that does not exist; it is the read that fails and
            // brings up the second step's message.
            ModalScript script{Choose(missing), Answer(QMessageBox::Ok, &message)};
            form->C1->trigger();
        }
        QCOMPARE(message, Text("ファイル \"") + missing + Text("\". No such file or directory は開けません."));
        QCOMPARE(form->OpenDialog1->FileName(), missing);  // repeating the command offers it again
    }

    void OverwriteIsAskedAndNoReturnsToTheDialog()
    {
        WriteBytes(folder->File("old.dat"), "former");
        const QString old = QString::fromStdString(folder->File("old.dat"));
        form->Memo1->ReplaceText("new");
        {
            // Answering No brings the file dialog back, which is why a third step is needed to
            // cancel it. The old bytes must still be there afterwards.
            ModalScript script{Choose(old), Answer(QMessageBox::No), Cancel()};
            form->ASX11->trigger();
        }
        QCOMPARE(ReadBytes(folder->File("old.dat")), std::string("former"));
        {
            ModalScript script{Choose(old), Answer(QMessageBox::Yes)};
            form->ASX11->trigger();
        }
        QCOMPARE(ReadBytes(folder->File("old.dat")), std::string("new"));
    }

    void EachDialogRemembersItsOwnNameAndFilter()
    {
        WriteBytes(folder->File("a.dat"), "a");
        const QString a = QString::fromStdString(folder->File("a.dat"));
        {
            ModalScript script{[&](QWidget* dialog) {
                // The filter has to be picked before Choose runs, because Choose finishes the
                // dialog. NameFiltersOf counts from 0 and FilterIndex from 1, so entry [1] is
                // reported as 2.
                AsFileDialog(dialog)->selectNameFilter(NameFiltersOf(form->OpenDialog1->property("filter").toString())[1]);
                Choose(a)(dialog);
            }};
            form->C1->trigger();
        }
        QCOMPARE(form->OpenDialog1->FilterIndex(), 2);

        QString offeredName;
        QString offeredFilter;
        {
            ModalScript script{RecordOffer(offeredName, offeredFilter)};
            form->C1->trigger();
        }
        QCOMPARE(offeredName, a);
        QVERIFY(offeredFilter.startsWith(Text("すべてのファイル")));
        {
            // The save dialog must not pick up what the open dialog remembered: it still offers
            // its first filter and another name. Since RecordOffer rejects it, its own name stays
            // empty.
            ModalScript script{RecordOffer(offeredName, offeredFilter)};
            form->ASX11->trigger();
        }
        QVERIFY(offeredName != a);
        QVERIFY(offeredFilter.startsWith(Text("DATファイル")));
        QVERIFY(form->SaveDialog1->FileName().isEmpty());
    }

    void LongPathsAreKeptWhole()
    {
        std::string deep = folder->Path().string();
        // Six levels of a slash and 60 letters add 366 characters, and "/file.dat" nine more, so
        // the path passes 260 wherever the scratch folder lies. Each level is made in turn because
        // create_directory makes just one.
        for (int i = 0; i < 6; ++i) {
            deep += "/" + std::string(60, static_cast<char>('a' + i));
            std::filesystem::create_directory(deep);
        }
        const QString path = QString::fromStdString(deep + "/file.dat");
        QVERIFY(path.size() > 260);
        {
            ModalScript script{Choose(path)};
            form->ASX11->trigger();
        }
        QCOMPARE(form->SaveDialog1->FileName(), path);
        QVERIFY(std::filesystem::exists(path.toStdString()));
    }

    // A save between edits, an edit that makes a join, the save that stops, an undo, and the
    // save that then goes through.
    void SaveStopsAtAByteMarkThatWouldJoinUntilTheEditIsUndone()
    {
        // The file ends in a lone lead byte 81. With nothing after it there is no character to
        // form, so it is kept as a byte mark and can be written back as it was.
        WriteBytes(folder->File("a.dat"), "x\r\nA\x81");
        const QString a = QString::fromStdString(folder->File("a.dat"));
        {
            ModalScript script{Choose(a)};
            form->C1->trigger();
        }
        TMemo* memo = form->Memo1;
        memo->setFocus();
        // The cursor stands at the start after a read, so "y" lands before "x", far from the byte
        // mark, and the save goes through.
        QTest::keyClicks(memo, "y");
        {
            ModalScript script{Choose(a), Answer(QMessageBox::Yes)};
            form->ASX11->trigger();
        }
        QCOMPARE(ReadBytes(folder->File("a.dat")), std::string("yx\r\nA\x81"));

        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo, "b");
        QString message;
        {
            ModalScript script{Choose(a), Answer(QMessageBox::Yes), Answer(QMessageBox::Ok, &message)};
            form->ASX11->trigger();
        }
        QCOMPARE(message, Text("2 行 2 文字目のバイト 81 は、そのまま書くと読み込むときに別の文字になるため、保存できません."));
        // The refusal comes after the overwrite was agreed to, yet the file must still hold the
        // bytes of the last good save.
        QCOMPARE(ReadBytes(folder->File("a.dat")), std::string("yx\r\nA\x81"));
        QVERIFY(memo->IsModified());

        // Undo takes the "b" away and with it the join. The "z" typed at the start then gives the
        // save a new change to write, showing that the earlier refusal does not linger.
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(memo, "z");
        {
            ModalScript script{Choose(a), Answer(QMessageBox::Yes)};
            form->ASX11->trigger();
        }
        QCOMPARE(ReadBytes(folder->File("a.dat")), std::string("zyx\r\nA\x81"));
        QVERIFY(!memo->IsModified());
    }

    void FileWithANulIsReadUpToItWithAWarning_data()
    {
        QTest::addColumn<bool>("givenAtStart");
        QTest::newRow("by the read command") << false;
        QTest::newRow("given at start") << true;
    }

    void FileWithANulIsReadUpToItWithAWarning()
    {
        QFETCH(bool, givenAtStart);
        WriteBytes(folder->File("nul.dat"),
            std::string("ab\r\n\x93\xFA"
                        "c\0de\r\n",
                10));
        const QString path = QString::fromStdString(folder->File("nul.dat"));
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The caption and icon are read first, since Answer closes the box. A failed QVERIFY here
        // leaves only this step, not the test.
        const ModalScript::Step warning = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            caption = box->windowTitle();
            icon = box->icon();
            Answer(QMessageBox::Ok, &text)(dialog);
        };
        // ReadFiles takes the paths directly and opens no file dialog, so the warning is the
        // script's only step.
        if (givenAtStart) {
            ModalScript script{warning};
            form->ReadFiles({path.toStdString()});
        } else {
            ModalScript script{Choose(path), warning};
            form->C1->trigger();
        }
        QCOMPARE(text,
            Text("ファイル \"") + path
                + Text("\" は 2 行 3 文字目 (先頭から 8 バイト目) に NUL 文字があるため、その手前までを読み込みました。"
                       "NUL 文字から後ろは読み込まれていないため、このファイルに上書き保存すると失われます。"));
        QCOMPARE(caption, Text("file_menu_tests"));
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(form->Memo1->toPlainText(), Text("ab\n日c"));
        QVERIFY(!form->Memo1->IsModified());
    }

    void FileWithoutANulIsReadWithoutAWord()
    {
        WriteBytes(folder->File("plain.dat"), "ab\r\ncd");
        const QString path = QString::fromStdString(folder->File("plain.dat"));
        {
            ModalScript script{Choose(path)};
            form->C1->trigger();
        }
        QCOMPARE(form->Memo1->toPlainText(), Text("ab\ncd"));
        // Cleared in between, so that the second comparison can only pass if ReadFiles has read
        // the file again.
        form->Memo1->ReplaceText({});
        {
            ModalScript noDialog;
            form->ReadFiles({path.toStdString()});
        }
        QCOMPARE(form->Memo1->toPlainText(), Text("ab\ncd"));
    }

    // A read or a save may take a while: the busy cursor shows while it runs, and what is told
    // after it (a failure, the NUL byte's warning) is told with the cursor as it was.
    void ReadingShowsTheBusyCursorAndTellsWithoutIt()
    {
        WriteBytes(folder->File("nul.dat"), std::string("A\x81\0c", 4));
        // Stays empty until Changed is emitted, so a read that never reports a change fails the
        // comparison instead of passing for an arrow cursor.
        std::optional<Qt::CursorShape> whileRead;
        const auto watch = connect(form->Memo1, &TMemo::Changed, this, [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            whileRead = cursor ? cursor->shape() : Qt::ArrowCursor;
        });
        int told = 0;
        int toldBusy = 0;
        // Counts every message shown and those shown while an override cursor was still set. Three
        // are expected: the NUL warning, the missing file and the refused save.
        const ModalScript::Step tell = [&](QWidget* dialog) {
            ++told;
            toldBusy += QApplication::overrideCursor() ? 1 : 0;
            Answer(QMessageBox::Ok)(dialog);
        };
        {
            ModalScript script{tell};
            form->ReadFiles({folder->File("nul.dat")});
        }
        // Ends the watch before the keys typed below change the text again and overwrite the
        // recorded shape.
        disconnect(watch);
        QCOMPARE(whileRead, std::optional(Qt::WaitCursor));
        // The lone byte 81 appears in the text as the single unit U+F781, and the NUL and what
        // follows it are left out.
        QCOMPARE(form->Memo1->toPlainText(), Text("A\uF781"));
        {
            ModalScript script{tell};
            form->ReadFiles({folder->File("missing.dat")});
        }
        QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(form->Memo1, "b");  // after the byte mark, whose byte it would join
        {
            // No file of this name exists yet, so there is no overwrite question between the
            // dialog and the refusal.
            ModalScript script{Choose(QString::fromStdString(folder->File("b.dat"))), tell};
            form->ASX11->trigger();
        }
        QCOMPARE(told, 3);
        QCOMPARE(toldBusy, 0);
        QVERIFY(!QApplication::overrideCursor());
    }

    void CloseCommandEndsTheProgramOnceUnsavedTextIsDiscarded()
    {
        QTest::keyClicks(form->Memo1, "unsaved");
        QString question;
        ModalScript script{Answer(QMessageBox::Discard, &question)};
        // Queued so that the command runs once exec has started; triggered directly, it would
        // close the window before there was a loop to end. The script stays alive through exec to
        // answer the question.
        QTimer::singleShot(0, form->N2, &QAction::trigger);
        QCOMPARE(QApplication::exec(), 0);  // the message loop ends with the window
        QCOMPARE(question, Text("変更内容を保存しますか?"));
        QVERIFY(!form->isVisible());
    }

private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ScratchFolder> folder;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    FileMenuTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_menu_test.moc"
