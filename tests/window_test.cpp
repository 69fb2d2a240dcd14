/*
 * Drives the main window through Qt Test: its designed layout, scaling, typing, reading and
 * writing DAT files, failure messages and closing. Tests of file handling write bytes into a
 * ScratchFolder, pass them through LoadDatFile into the form's memo, edit there, and compare what
 * SaveDatFile leaves on disk or what it throws. The form is built anew for each test function and
 * each data row, so no test sees another's text, caret or scale. Tests that meet a modal dialog
 * set up a ModalScript before the call that opens it, since that call does not return until the
 * dialog is answered.
 */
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

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test but fills the table for the slot of the same name, which then runs once for each
// row, fetching the columns by name.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        form = ShowNewForm();
        // A failure here makes Qt Test skip the test function, so the tests may use form without
        // checking it for null.
        QVERIFY(form);
    }

    // Runs after a failed test as well, so a window left open by one test cannot take the focus
    // from the next.
    void cleanup() { form.reset(); }

    void StartsWithItsDesignedWindow()
    {
        QCOMPARE(form->windowTitle(), Text("KIRVEN  (Ver.1.0)"));
        QCOMPARE(form->pos(), QPoint(206, 148));
        QCOMPARE(form->centralWidget()->size(), QSize(516, 377));
        // The client area starts below the menu bar, so the 377 pixels of height do not include
        // the menu.
        QCOMPARE(form->centralWidget()->y(), form->menuBar()->height());
        // Equal limits are what make the window a fixed size; a change that loosens one of them
        // makes it resizable.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
        // This is the family the form asks for, whether or not the machine has it.
        QCOMPARE(form->font().family(), Text("ＭＳ Ｐゴシック"));
        QCOMPARE(form->font().pixelSize(), 12);

        QCOMPARE(form->Label13->pos(), QPoint(388, 2));
        QCOMPARE(form->Label3->pos(), QPoint(352, 362));
        QCOMPARE(form->Label3->text(), Text("Morvane Co.,Ltd."));
        // The label takes its size from its text, so the expected size is its own hint and not a
        // fixed number that would depend on the font.
        QCOMPARE(form->Label3->size(), form->Label3->sizeHint());
        QCOMPARE(form->PageControl1->geometry(), QRect(0, 16, 665, 329));
        // The overhang is part of the design: the right edge is at 664 while the client area is
        // 516 wide.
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
        // QFontInfo tells the font really used, not the one asked for, so this check needs
        // IPAPGothic to be installed where the tests run.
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
        // Edges are scaled and rounded, and the size is what lies between them. Top 15 becomes
        // 22.5 and rounds to 23, bottom 296 becomes 444, so the height is 421; scaling the height
        // 281 by itself would give 421.5, rounded to 422.
        QCOMPARE(form->Memo1->geometry(), QRect(72, 23, 686, 421));
        QCOMPARE(form->Memo1->font().pixelSize(), 23);
        QCOMPARE(form->PageControl1->geometry(), QRect(0, 24, 998, 494));  // edges 16 and 345 become 24 and 518
        QCOMPARE(form->pos(), QPoint(309, 222));
        QCOMPARE(form->Label3->pos(), QPoint(528, 543));
        QCOMPARE(form->Label3->size(), form->Label3->sizeHint());  // sized to its text, not scaled as well

        TForm1 unscaled;
        // The factor comes from the rounded text height, not from the density: 99/96 applied
        // directly would widen 516 to 532.
        unscaled.ScaleTo(99);  // 12.375 px rounds back to 12: nothing else changes
        QCOMPARE(unscaled.centralWidget()->size(), QSize(516, 377));
    }

    // At 192 dpi the labels were sized to their text and then scaled again, and the company
    // label reached past the client area's bottom edge.
    void NothingIsCutOffAtAnyDensity_data()
    {
        QTest::addColumn<int>("pixelsPerInch");
        // At 96 dpi 12 px text stays as it is; the others give 15, 18, 21, 24, 30 and 36 px, so
        // whole and fractional factors are both tried.
        for (const int pixelsPerInch : {96, 120, 144, 168, 192, 240, 288}) QTest::addRow("%d dpi", pixelsPerInch) << pixelsPerInch;
    }

    void NothingIsCutOffAtAnyDensity()
    {
        QFETCH(int, pixelsPerInch);
        // A form of its own, because the one from init() has already been shown.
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
        // The memo gives its text as the bytes of a file, where a line typed with Return ends in
        // CR LF.
        QCOMPARE(form->Memo1->Text(), std::string("ab\r\nc"));
        QTest::keyClick(form->Memo1, Qt::Key_Tab);
        QVERIFY(!form->Memo1->hasFocus());
        // Tab must leave the text as it was: no tab character goes in as the focus moves on.
        QCOMPARE(form->Memo1->Text(), std::string("ab\r\nc"));
    }

    void HardBytesComeBackAndUneditedLinesKeepTheirs()
    {
        // Duplicate codes (NEC-selected IBM 纊, IBM Ⅰ), an invalid pair, a lead byte before LF,
        // a lone CR, bytes that are no character, half-width kana.
        const std::string bytes = "\xED\x40\xFA\x4A\r\n\x85\x40 \x81\n\r\n\x80\xA0\xFD\xB1\r\nedit me\r\n\xEE\xF9\r";
        TMemo* memo = form->Memo1;
        // Passes a copy, as bytes is needed again for the comparisons below.
        QVERIFY(memo->ReplaceText(std::string(bytes)));
        QCOMPARE(memo->Text(), bytes);
        QCOMPARE(memo->TextLength(), bytes.size());

        // The index is that of the first letter, and 7 is the length of "edit me", so the caret
        // goes to the end of that line, just before its line break.
        const int endOfEditMe = static_cast<int>(memo->toPlainText().indexOf(Text("edit me"))) + 7;
        memo->SetSelection(endOfEditMe, endOfEditMe);
        memo->insertPlainText(Text(" 纊"));
        std::string expected = bytes;
        expected.replace(expected.find("edit me"), 7, "edit me \xFA\x5C");  // iconv's code for 纊
        // One line was edited, and all the other bytes must be as read: the first line still has
        // ED 40 for 纊, though the same character typed here is written as FA 5C.
        QCOMPARE(memo->Text(), expected);

        memo->SetSelection(0, 0);
        memo->insertPlainText(QStringLiteral("x"));  // the edited line is written in iconv's codes
        // Editing a line gives up its original codes. In the first line ED 40 becomes FA 5C and FA
        // 4A becomes 87 54; with the x and CR LF that makes the 7 bytes compared.
        QCOMPARE(memo->Text().substr(0, 7), std::string("x\xFA\x5C\x87\x54\r\n"));
    }

    // The text being composed must leave nothing behind: the result holds the six bytes of the
    // committed 日本語 and none of the にほんご shown before it.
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
        // Set after the selection, so that this is the scroll position the second load has to
        // keep, wherever selecting moved the view.
        memo->verticalScrollBar()->setValue(50);
        int changes = 0;
        // Connected after the first load, so that the count covers the second one alone.
        connect(memo, &TMemo::Changed, this, [&] { ++changes; });

        LoadDatFile(folder.File("a.dat"), *memo);
        QCOMPARE(memo->AnchorPosition(), 100);
        QCOMPARE(memo->CaretPosition(), 120);
        QCOMPARE(memo->verticalScrollBar()->value(), 50);
        QCOMPARE(changes, 0);
        // A load that finds nothing to change must not leave the memo with its repainting switched
        // off.
        QVERIFY(memo->updatesEnabled());
    }

    void LoadingReplacesATextThatShiftJisCannotHold()
    {
        ScratchFolder folder;
        WriteBytes(folder.File("a.dat"), "abc");
        // The old text has no Shift_JIS bytes to compare with the file's, and the load must still
        // replace it without throwing.
        form->Memo1->insertPlainText(Text("😀"));
        LoadDatFile(folder.File("a.dat"), *form->Memo1);
        QCOMPARE(form->Memo1->toPlainText(), Text("abc"));
    }

    void SavingACharacterShiftJisLacksWritesNothing()
    {
        ScratchFolder folder;
        WriteBytes(folder.File("old.dat"), "former");
        form->Memo1->insertPlainText(Text("ok\nab😀"));
        // Tries a file that exists and one that does not: the first must keep its content, and the
        // second must not be created.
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

    // As a tester found it: the file 41 81, Ctrl+End, b.
    void TypingAfterALoneLeadByteStopsTheSaveAndWritesNothing()
    {
        ScratchFolder folder;
        WriteBytes(folder.File("a.dat"), "A\x81");
        TMemo* memo = form->Memo1;
        LoadDatFile(folder.File("a.dat"), *memo);
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_B);
        // A byte that forms no character is shown as a mark, U+F700 plus the byte, so 81 appears
        // as U+F781. Written as it stands, 81 followed by the 62 of "b" would be read back as one
        // two-byte character, which is why the save must stop.
        QCOMPARE(memo->toPlainText(), Text("A\uF781b"));
        for (const char* name : {"a.dat", "new.dat"}) {
            try {
                SaveDatFile(folder.File(name), *memo);
                QFAIL("the save went through");
            } catch (const EByteMarkReadsOtherwise& failure) {
                QCOMPARE(QString::fromStdString(failure.Message()),
                    Text("1 行 2 文字目のバイト 81 は、そのまま書くと読み込むときに別の文字になるため、保存できません"));
            }
        }
        QCOMPARE(ReadBytes(folder.File("a.dat")), std::string("A\x81"));
        QCOMPARE(QString::fromStdString(folder.Listing()), Text("a.dat "));
    }

    void ASaveStopsWhereAByteMarkWouldReadBackOtherwise_data()
    {
        // from and to are positions in the memo's text, where a line break counts as one: in
        // "x\r\n\x81\x7F" the mark for 81 is at 2 and the one for 7F at 3. The text between them
        // is replaced by typed, and equal values only insert.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("typed");  // null: nothing edited
        QTest::addColumn<QString>("refused");  // where and which byte; empty where the save goes through
        QTest::addColumn<QByteArray>("written");  // where the save goes through, if it is known
        const QByteArray line1027 = QByteArray(1024, 'a') + "bcd";  // a piece of 1024 bytes, then one of three
        QTest::newRow("a letter typed after a lone lead byte")
            << QByteArray("A\x81") << 2 << 2 << Text("b") << Text("1 行 2 文字目のバイト 81") << QByteArray();
        // QString("") is empty but not null, so the test does edit and the selection is deleted.
        // QString() in its place would skip the edit. Here the mark for 20 is left alone, and its
        // byte would read back as an ordinary space.
        QTest::newRow("mark 20 whose lead byte's mark is deleted")
            << QByteArray("\x81\x20") << 0 << 1 << QString("") << Text("1 行 1 文字目のバイト 20") << QByteArray();
        QTest::newRow("mark 7F whose lead byte's mark is deleted")
            << QByteArray("x\r\n\x81\x7F") << 2 << 3 << QString("") << Text("2 行 1 文字目のバイト 7F") << QByteArray();
        QTest::newRow("a lead byte's mark typed inside a line")
            << QByteArray("abc") << 1 << 1 << Text("\uF781") << Text("1 行 2 文字目のバイト 81") << QByteArray();
        // The mark ends up last before the next piece, whose first byte, the 62 of "b", would pair
        // with it. A check that looks at one piece at a time would miss this.
        QTest::newRow("a lead byte's mark typed at a piece's end")
            << line1027 << 1024 << 1024 << Text("\uF781") << Text("1 行 1025 文字目のバイト 81") << QByteArray();
        QTest::newRow("a lead byte's mark at a piece's end, the piece after it edited")
            << line1027 << 1024 << 1025 << Text("\uF781B") << Text("1 行 1025 文字目のバイト 81") << QByteArray();
        QTest::newRow("a lead byte's mark at a line's end")
            << QByteArray("ab\r\ncd") << 2 << 2 << Text("\uF781") << Text("1 行 3 文字目のバイト 81") << QByteArray();
        // FD cannot be the second byte of a pair, so 81 stays a lone byte when read back. The "b"
        // is a literal of its own because \xFDb would be taken as one longer hex escape.
        QTest::newRow("a lead byte's mark before a byte it does not pair with")
            << QByteArray("ab") << 1 << 1 << Text("\uF781\uF7FD") << QString() << QByteArray("a\x81\xFD") + "b";
        QTest::newRow("mark 20 after its lead byte's mark")
            << QByteArray("\x81\x20") << 0 << 0 << Text("q") << QString() << QByteArray("q\x81\x20");
        QTest::newRow("a lone lead byte as read, nothing edited")
            << QByteArray("A\x81") << 0 << 0 << QString() << QString() << QByteArray("A\x81");
        QTest::newRow("a lone lead byte as read, the line before edited")
            << QByteArray("xy\r\nA\x81") << 0 << 0 << Text("z") << QString() << QByteArray("zxy\r\nA\x81");
        // The 81 here already belongs with the 85 before it, so it must not be taken as the start
        // of a pair with the X (58) typed after it. A check that looks back just one byte would
        // refuse this save wrongly.
        const QByteArray marksAtAPiecesEnd = QByteArray(1022, 'a') + "\x85\x81";  // a pair of marks ends the first piece
        QTest::newRow("a piece edited after one that ends in a pair of marks")
            << marksAtAPiecesEnd + "bc" << 1024 << 1025 << Text("X") << QString() << marksAtAPiecesEnd + "Xc";
    }

    // Either the save stops, naming the place, and the file stays as it was, or what it wrote
    // reads back as the text shown.
    void ASaveStopsWhereAByteMarkWouldReadBackOtherwise()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        QFETCH(QByteArray, written);
        ScratchFolder folder;
        WriteBytes(folder.File("a.dat"), file.toStdString());
        TMemo* memo = form->Memo1;
        LoadDatFile(folder.File("a.dat"), *memo);
        // Null means the memo is saved just as it was loaded; an empty string still goes through
        // and deletes the selection.
        if (!typed.isNull()) {
            memo->SetSelection(from, to);
            memo->insertPlainText(typed);
        }
        // Stays empty when the save goes through, so one variable tells both outcomes apart. Any
        // other exception is left to fail the test.
        QString message;
        try {
            SaveDatFile(folder.File("a.dat"), *memo);
        } catch (const EByteMarkReadsOtherwise& failure) {
            message = QString::fromStdString(failure.Message());
        }
        if (!refused.isEmpty()) {
            QCOMPARE(message, refused + Text(" は、そのまま書くと読み込むときに別の文字になるため、保存できません"));
            // The save goes to the file that was loaded, so a save that stopped after it began
            // writing would show here.
            QCOMPARE(ReadBytes(folder.File("a.dat")), file.toStdString());
            return;
        }
        QCOMPARE(message, QString());
        if (!written.isEmpty()) QCOMPARE(ReadBytes(folder.File("a.dat")), written.toStdString());
        // A fresh memo, so that the text compared comes from the bytes on disk alone and from
        // nothing the edited memo remembers.
        TMemo readBack;
        LoadDatFile(folder.File("a.dat"), readBack);
        QCOMPARE(readBack.toPlainText(), memo->toPlainText());
    }

    void FailureShowsInAMessageBoxCaptionedWithTheTitle()
    {
        form->activateWindow();
        // A widget has the focus only in an active window, so without this wait the check at the
        // end could fail whatever the message box did.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // Runs while the box is open, inside RunCommand. The properties are copied out first
        // because the answer closes the box, and they are compared after RunCommand has returned.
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
        // The focus comes back through events of the windowing system after the box has closed, so
        // the check is repeated for a while and not made once.
        QTRY_VERIFY(form->Memo1->hasFocus());
    }

    // The last character's code decides: "." is 2E, and a message ending in that or a lower code,
    // such as "!" (21) or ")" (29), is left alone. "/" is 2F, just above, and gets a full stop, as
    // Japanese text does. An empty message stays empty.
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

    // The title is the file name up to its first full stop, with the first letter as it is and the
    // rest in lower case: ABC.EXE gives "Abc", and KIRVEN.tar.gz gives "Kirven". A name that
    // starts with a full stop gives an empty title.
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
        // colorCount() is 0 for an image without a colour table, so the lower bound is what proves
        // that there is a palette.
        QVERIFY(icon.colorCount() > 0 && icon.colorCount() <= 256);
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void ClosingWithUnsavedTextClosesOnceTheChangesAreDiscarded()
    {
        QTest::keyClicks(form->Memo1, "unsaved");
        QString question;
        {
            // Must exist before N2Click(), which asks its question in a modal dialog and returns
            // once that is answered. The block ends the script before the checks.
            ModalScript script{Answer(QMessageBox::Discard, &question)};
            form->N2Click();
        }
        QCOMPARE(question, Text("変更内容を保存しますか?"));
        // Closing hides the window, but the form object lives on until cleanup(), so it can still
        // be asked.
        QVERIFY(!form->isVisible());
    }

private:
    // Owned here and destroyed in cleanup(), while the application object made in main() still
    // exists.
    std::unique_ptr<TForm1> form;
};

int main(int argc, char** argv)
{
    // Comes before the test object, as widgets need an application, and so is destroyed after it.
    TApplication application(argc, argv);
    WindowTest test;
    // Returns the number of failed tests, or a nonzero value on other errors, so the exit code is
    // 0 when all went well.
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
