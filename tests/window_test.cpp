#include "app/application.h"
#include "app/application_title.h"
#include "app/show_failure.h"
#include "document/dat_file.h"
#include "document/failures.h"
#include "support/clipped_widgets.h"
#include "support/modal_script.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
    }

    void cleanup() { form.reset(); }

    void StartsWithItsDesignedWindow()
    {
        QCOMPARE(form->windowTitle(), Text("KIRVEN  (Ver.1.0)"));
        QCOMPARE(form->pos(), QPoint(206, 148));
        QCOMPARE(form->centralWidget()->size(), QSize(516, 377));
        QCOMPARE(form->centralWidget()->y(), form->menuBar()->height());
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
        QCOMPARE(form->font().family(), Text("ＭＳ Ｐゴシック"));
        QCOMPARE(form->font().pixelSize(), 12);

        QCOMPARE(form->Label13->pos(), QPoint(388, 2));
        QCOMPARE(form->Label3->pos(), QPoint(352, 362));
        QCOMPARE(form->Label3->text(), Text("Morvane Co.,Ltd."));
        QCOMPARE(form->Label3->size(), form->Label3->sizeHint());
        QCOMPARE(form->PageControl1->geometry(), QRect(0, 16, 665, 329));
        QVERIFY(form->PageControl1->geometry().right() > form->centralWidget()->width());
        QCOMPARE(form->PageControl1->count(), 1);
        QCOMPARE(form->PageControl1->tabText(0), Text("DAT"));
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
        QCOMPARE(form->Memo1->parentWidget(), form->TabSheet1);
        QCOMPARE(form->Memo1->geometry(), QRect(48, 15, 457, 281));
    }

    void EditorHasItsSettings()
    {
        TMemo* memo = form->Memo1;
        QVERIFY(memo->toPlainText().isEmpty());
        QCOMPARE(memo->font().pixelSize(), 15);
        QCOMPARE(QFontInfo(memo->font()).family(), Text("IPAPGothic"));
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->frameShadow(), QFrame::Sunken);
        QVERIFY(memo->HideSelection());
    }

    void ScalesForAScreenOfAnotherDensity()
    {
        form->ScaleTo(144);  // 12 px text becomes 18 px: everything grows by 3/2
        QCOMPARE(form->font().pixelSize(), 18);
        QCOMPARE(form->centralWidget()->size(), QSize(774, 566));
        QCOMPARE(form->Memo1->geometry(), QRect(72, 23, 686, 421));
        QCOMPARE(form->Memo1->font().pixelSize(), 23);
        QCOMPARE(form->PageControl1->geometry(), QRect(0, 24, 998, 494));  // edges 16 and 345 become 24 and 518
        QCOMPARE(form->pos(), QPoint(309, 222));
        QCOMPARE(form->Label3->pos(), QPoint(528, 543));
        QCOMPARE(form->Label3->size(), form->Label3->sizeHint());  // sized to its text, not scaled as well

        TForm1 unscaled;
        unscaled.ScaleTo(99);  // 12.375 px rounds back to 12: nothing else changes
        QCOMPARE(unscaled.centralWidget()->size(), QSize(516, 377));
    }

    // At 192 dpi the labels were sized to their text and then scaled again, and the company
    // label reached past the client area's bottom edge.
    void NothingIsCutOffAtAnyDensity_data()
    {
        QTest::addColumn<int>("pixelsPerInch");
        for (const int pixelsPerInch : {96, 120, 144, 168, 192, 240, 288}) QTest::addRow("%d dpi", pixelsPerInch) << pixelsPerInch;
    }

    void NothingIsCutOffAtAnyDensity()
    {
        QFETCH(int, pixelsPerInch);
        TForm1 scaled;  // scaled before it shows, as the program does
        scaled.ScaleTo(pixelsPerInch);
        scaled.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scaled));
        // The page control reaches past the client area's right edge by design, and so do the
        // pages that fill it.
        const QStringList clipped
            = ClippedWidgets(scaled, {scaled.PageControl1, scaled.PageControl1->findChild<QStackedWidget*>(), scaled.TabSheet1});
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
    }

    void EnterStartsALineAndTabMovesTheFocusOn()
    {
        form->Memo1->setFocus();
        QTest::keyClicks(form->Memo1, "ab");
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QTest::keyClicks(form->Memo1, "c");
        QCOMPARE(form->Memo1->Text(), std::string("ab\r\nc"));
        QTest::keyClick(form->Memo1, Qt::Key_Tab);
        QVERIFY(!form->Memo1->hasFocus());
        QCOMPARE(form->Memo1->Text(), std::string("ab\r\nc"));
    }

    void HardBytesComeBackAndUneditedLinesKeepTheirs()
    {
        // Duplicate codes (NEC-selected IBM 纊, IBM Ⅰ), an invalid pair, a lead byte before LF,
        // a lone CR, bytes that are no character, half-width kana.
        const std::string bytes = "\xED\x40\xFA\x4A\r\n\x85\x40 \x81\n\r\n\x80\xA0\xFD\xB1\r\nedit me\r\n\xEE\xF9\r";
        TMemo* memo = form->Memo1;
        QVERIFY(memo->ReplaceText(std::string(bytes)));
        QCOMPARE(memo->Text(), bytes);
        QCOMPARE(memo->TextLength(), bytes.size());

        const int endOfEditMe = static_cast<int>(memo->toPlainText().indexOf(Text("edit me"))) + 7;
        memo->SetSelection(endOfEditMe, endOfEditMe);
        memo->insertPlainText(Text(" 纊"));
        std::string expected = bytes;
        expected.replace(expected.find("edit me"), 7, "edit me \xFA\x5C");  // iconv's code for 纊
        QCOMPARE(memo->Text(), expected);

        memo->SetSelection(0, 0);
        memo->insertPlainText(QStringLiteral("x"));  // the edited line is written in iconv's codes
        QCOMPARE(memo->Text().substr(0, 7), std::string("x\xFA\x5C\x87\x54\r\n"));
    }

    void InputMethodTextIsWrittenInShiftJis()
    {
        form->Memo1->setFocus();
        QInputMethodEvent composing(Text("にほんご"), {});
        QApplication::sendEvent(form->Memo1, &composing);
        QInputMethodEvent commit;
        commit.setCommitString(Text("日本語"));
        QApplication::sendEvent(form->Memo1, &commit);
        QCOMPARE(form->Memo1->Text(), std::string("\x93\xFA\x96\x7B\x8C\xEA"));
    }

    void LoadingTheSameTextLeavesCaretSelectionAndScrollAlone()
    {
        ScratchFolder folder;
        std::string lines;
        for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
        WriteBytes(folder.File("a.dat"), lines);
        TMemo* memo = form->Memo1;
        LoadDatFile(folder.File("a.dat"), *memo);

        memo->SetSelection(100, 120);
        memo->verticalScrollBar()->setValue(50);
        int changes = 0;
        connect(memo, &TMemo::Changed, this, [&] { ++changes; });

        LoadDatFile(folder.File("a.dat"), *memo);
        QCOMPARE(memo->AnchorPosition(), 100);
        QCOMPARE(memo->CaretPosition(), 120);
        QCOMPARE(memo->verticalScrollBar()->value(), 50);
        QCOMPARE(changes, 0);
        QVERIFY(memo->updatesEnabled());
    }

    void LoadingReplacesATextThatShiftJisCannotHold()
    {
        ScratchFolder folder;
        WriteBytes(folder.File("a.dat"), "abc");
        form->Memo1->insertPlainText(Text("😀"));
        LoadDatFile(folder.File("a.dat"), *form->Memo1);
        QCOMPARE(form->Memo1->toPlainText(), Text("abc"));
    }

    void SavingACharacterShiftJisLacksWritesNothing()
    {
        ScratchFolder folder;
        WriteBytes(folder.File("old.dat"), "former");
        form->Memo1->insertPlainText(Text("ok\nab😀"));
        for (const char* name : {"old.dat", "new.dat"}) {
            try {
                SaveDatFile(folder.File(name), *form->Memo1);
                QFAIL("the save went through");
            } catch (const EUnencodableCharacter& failure) {
                QCOMPARE(QString::fromStdString(failure.Message()),
                    Text("2 行 3 文字目の文字 「😀」(U+1F600) は DAT ファイル (Shift_JIS) に書けないため、保存できません"));
            }
        }
        QCOMPARE(ReadBytes(folder.File("old.dat")), std::string("former"));
        QCOMPARE(QString::fromStdString(folder.Listing()), Text("old.dat "));
    }

    void FailureShowsInAMessageBoxCaptionedWithTheTitle()
    {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        ModalScript script{[&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            Answer(QMessageBox::Ok, &text)(dialog);
        }};
        RunCommand([] { throw EWriteError(); });
        QCOMPARE(caption, QString::fromStdString(ApplicationTitle()));
        QCOMPARE(caption, Text("window_tests"));
        QCOMPARE(text, Text("ストリームへの書き込みエラー."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QTRY_VERIFY(form->Memo1->hasFocus());
    }

    void FailureTextGetsAFullStopUnlessItEndsInOneOrBelow_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Japanese") << Text("メモリが足りません") << Text("メモリが足りません.");
        QTest::newRow("full stop") << Text("Done.") << Text("Done.");
        QTest::newRow("closing parenthesis") << Text("(x)") << Text("(x)");
        QTest::newRow("exclamation") << Text("Stop!") << Text("Stop!");
        QTest::newRow("slash is above") << Text("a/") << Text("a/.");
        QTest::newRow("empty") << QString() << QString();
    }

    void FailureTextGetsAFullStopUnlessItEndsInOneOrBelow()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(FailureText(message.toStdString())), shown);
    }

    void TitleComesFromTheExecutablesName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("extension goes") << Text("C:/tools/ABC.EXE") << Text("Abc");
        QTest::newRow("first full stop cuts") << Text("/opt/KIRVEN.tar.gz") << Text("Kirven");
        QTest::newRow("first letter kept") << Text("/usr/bin/kirven") << Text("kirven");
        QTest::newRow("digits and signs") << Text("/x/My-App2") << Text("My-app2");
        QTest::newRow("leading full stop") << Text("/x/.hidden") << QString();
    }

    void TitleComesFromTheExecutablesName()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(TitleFromExecutablePath(path.toStdString())), title);
    }

    void TheIconIs32By32InAPalette()
    {
        const QImage icon(":/MAINICON");
        QCOMPARE(icon.size(), QSize(32, 32));
        QVERIFY(icon.colorCount() > 0 && icon.colorCount() <= 256);
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void ClosingWithUnsavedTextClosesOnceTheChangesAreDiscarded()
    {
        QTest::keyClicks(form->Memo1, "unsaved");
        QString question;
        {
            ModalScript script{Answer(QMessageBox::Discard, &question)};
            form->N2Click();
        }
        QCOMPARE(question, Text("変更内容を保存しますか?"));
        QVERIFY(!form->isVisible());
    }

private:
    std::unique_ptr<TForm1> form;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
