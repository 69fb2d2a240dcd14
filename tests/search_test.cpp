#include "app/application.h"
#include "components/find_dialog.h"
#include "components/go_to_line_dialog.h"
#include "cp932/cp932_codec.h"
#include "support/modal_script.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {

// "ab" in lines as read, "ⅰ" in its NEC-selected IBM and its IBM codes, and a lead byte whose
// second byte is "A".
const std::string Bytes = "xab\r\n\xee\xef"
                          "AB\r\n\x83\x41"
                          "ab\r\n\xfa\x40";

// Searches all levels below the parent by type and object name. A missing control gives null after
// a warning that names it, so the names here and in the dialogs have to agree.
template<typename Widget> Widget* Child(QWidget* parent, const char* name)
{
    auto* child = parent->findChild<Widget*>(QString::fromLatin1(name));
    if (!child) qWarning("no %s", name);
    return child;
}

// Makes a script step that fills in the dialog and presses Enter. The number is captured by value
// because the step runs later, from the script's timer, when the argument may be gone.
ModalScript::Step TypeLine(const QString& number)
{
    return [number](QWidget* dialog) {
        auto* goTo = qobject_cast<GoToLineDialog*>(dialog);
        QVERIFY2(goTo, "expected the dialog to go to a line");
        QCOMPARE(goTo->windowTitle(), Text("行へ移動"));
        auto* field = Child<QLineEdit>(goTo, "lineNumber");
        field->selectAll();
        QTest::keyClicks(field, number);
        QTest::keyClick(field, Qt::Key_Return);
    };
}

ModalScript::Step CancelDialog()
{
    return [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); };
}

}  // namespace

class SearchTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and skips that function if a check here fails.
    // With a new form, no undo step or open dialog carries over.
    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        // A copy goes in, since later checks compare the text with Bytes after undoing.
        QVERIFY(form->Memo1->ReplaceText(std::string(Bytes)));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
    }

    void cleanup() { form.reset(); }

    void ContextMenuOffersTheCommandsAfterQtsOwnWithTheirKeys()
    {
        const std::unique_ptr<QMenu> menu(form->Memo1->createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) texts += action->text();
        const QStringList ours{Text("検索(&F)...\tCtrl+F"), Text("次を検索(&N)\tF3"), Text("前を検索(&V)\tShift+F3"),
            Text("置換(&H)...\tCtrl+H"), Text("行へ移動(&G)...\tCtrl+G")};
        QCOMPARE(texts.mid(texts.size() - 5), ours);
        QVERIFY(menu->actions()[texts.size() - 6]->isSeparator());
    }

    // In the text, "xab" and its break take offsets 0 to 3, "ⅰAB" and its break 4 to 7, "アab" and
    // its break 8 to 11, and the last "ⅰ" is at 12.
    void FindsDownAndUpWrappingAround()
    {
        FindDialog* dialog = OpenFind();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), Text("検索"));
        QVERIFY(!dialog->isModal());
        QTest::keyClicks(Child<QLineEdit>(dialog, "findText"), "ab");
        const auto findNext = [&] { Child<QPushButton>(dialog, "findNext")->click(); };
        // Case ignored: 1 (as read), 5 ("AB" after the character of two codes), 9 (after the
        // lead byte whose second byte is "A"), then round to 1 again.
        for (const int expected : {1, 5, 9, 1}) {
            findNext();
            QCOMPARE(Selection(), (std::pair{expected, expected + 2}));
        }
        // Going up from 1 wraps to the last match, at 9. With case then respected, the next step
        // up passes over "AB" at 5 and stops at 1.
        Child<QRadioButton>(dialog, "up")->setChecked(true);
        findNext();
        QCOMPARE(Selection(), (std::pair{9, 11}));
        Child<QCheckBox>(dialog, "caseSensitive")->setChecked(true);
        findNext();
        QCOMPARE(Selection(), (std::pair{1, 3}));
        QVERIFY(dialog->isVisible());
    }

    // The match found shows while the dialog that found it is the active window, in the
    // inactive colours; once no window of the program is active, it hides.
    void TheMatchShowsWhileTheDialogIsActive()
    {
        FindDialog* dialog = OpenFind();
        QVERIFY(dialog);
        QTest::keyClicks(Child<QLineEdit>(dialog, "findText"), "ab");
        QTest::keyClick(Child<QLineEdit>(dialog, "findText"), Qt::Key_Return);
        QCOMPARE(Selection(), (std::pair{1, 3}));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        TMemo* memo = form->Memo1;
        const QRect match = memo->OffsetRect(1) | memo->OffsetRect(2);
        const QColor highlight = memo->palette().color(QPalette::Inactive, QPalette::Highlight);
        const auto highlighted = [&] {
            const QImage picture = memo->viewport()->grab().toImage();
            int count = 0;
            for (int y = match.top(); y <= match.bottom(); ++y)
                for (int x = match.left(); x <= match.right(); ++x) count += picture.pixelColor(x, y) == highlight;
            return count;
        };
        QTRY_VERIFY(highlighted() > match.width() * match.height() / 2);
        QApplication::setActiveWindow(nullptr);
        QTRY_COMPARE(highlighted(), 0);
    }

    // No two entries of the context menu share an access key, in English and in Japanese.
    void ContextMenuAccessKeysAreUnique()
    {
        QTranslator japanese;
        QVERIFY(japanese.load(
            QLocale(QLocale::Japanese), QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        for (const bool translated : {false, true}) {
            if (translated) QCoreApplication::installTranslator(&japanese);
            const std::unique_ptr<QMenu> menu(form->Memo1->createStandardContextMenu());
            QStringList keys;
            for (const QAction* action : menu->actions()) {
                const QString text = action->text().section(u'\t', 0, 0).replace(QStringLiteral("&&"), QString());
                const qsizetype at = text.indexOf(u'&');
                if (at < 0 || at + 1 >= text.size()) continue;
                const QString key = text.at(at + 1).toUpper();
                QVERIFY2(!keys.contains(key), qPrintable(text));
                keys += key;
            }
            QCOMPARE(keys.size(), 10);  // all but "Delete" and "Select All"
        }
        QCoreApplication::removeTranslator(&japanese);
    }

    void FindNextAndPreviousRepeatTheLastSearchWithTheDialogClosed()
    {
        FindDialog* dialog = OpenFind();
        QVERIFY(dialog);
        Child<QLineEdit>(dialog, "findText")->setText(Text("ⅰ"));
        Child<QPushButton>(dialog, "findNext")->click();
        QCOMPARE(Selection(), (std::pair{4, 5}));
        // A window has to be active for its shortcuts to work, so each change of window is waited
        // for before F3 is pressed.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(dialog, Qt::Key_F3);  // in the dialog too
        QCOMPARE(Selection(), (std::pair{12, 13}));
        QTest::keyClick(dialog, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Selection(), (std::pair{4, 5}));
        dialog->close();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form->Memo1, Qt::Key_F3);
        QCOMPARE(Selection(), (std::pair{12, 13}));  // the IBM code of the same character
        QTest::keyClick(form->Memo1, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Selection(), (std::pair{4, 5}));
    }

    void NothingFoundSaysSoAndLeavesTheCaret()
    {
        form->Memo1->SetSelection(2, 2);
        FindDialog* dialog = OpenFind();
        QVERIFY(dialog);
        QTest::keyClicks(Child<QLineEdit>(dialog, "findText"), "zz");
        QString told;
        {
            // The click returns only once the message box has closed, so the script must exist
            // first. The braces end it before the checks, and its destructor fails the test if no
            // box came.
            ModalScript script{Answer(QMessageBox::Ok, &told)};
            Child<QPushButton>(dialog, "findNext")->click();
        }
        QCOMPARE(told, Text("「zz」が見つかりません。"));
        QCOMPARE(Selection(), (std::pair{2, 2}));
    }

    void ASelectionInOneLineIsWhatToFind()
    {
        form->Memo1->SetSelection(1, 3);
        FindDialog* dialog = OpenFind();
        QVERIFY(dialog);
        QCOMPARE(dialog->FindText(), Text("ab"));
    }

    // Three states are told apart: an empty field disables the button without a note, a line break
    // disables it with the note, and plain text enables it and hides the note.
    void ALineBreakInTheTextToFindIsToldOnlyOnceTyped()
    {
        FindDialog* dialog = OpenFind();
        QVERIFY(dialog);
        auto* note = Child<QLabel>(dialog, "lineBreakNote");
        QVERIFY(note->isHidden());
        QVERIFY(!Child<QPushButton>(dialog, "findNext")->isEnabled());
        dialog->SetFindText(Text("a\nb"));
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(), Text("改行を含む文字列は検索できません。"));
        QVERIFY(!Child<QPushButton>(dialog, "findNext")->isEnabled());
        dialog->SetFindText(Text("ab"));
        QVERIFY(note->isHidden());
        QVERIFY(Child<QPushButton>(dialog, "findNext")->isEnabled());
    }

    // The dialog is put over where the match shows, whole or in part; once the match is found
    // and shown, the dialog covers none of it and stays on the screen.
    void TheDialogMovesOffTheMatchItFinds()
    {
        // With a match 60 pixels wide, 1.5 puts the dialog's right edge 90 pixels from the match's
        // left, past its end; 0.1 puts it at 6, inside the first of the six characters of
        // "TARGET".
        struct Case {
            const char* name;
            QPoint window;
            int matchLine;  // from 0, the text to find standing once at its start
            double across;  // where the dialog's right edge is put, in the match's width from its left
        };
        const Case cases[] = {
            {"a match in view, the dialog over all of it", {400, 260}, 3, 1.5},
            {"the dialog over the match's first character, not the caret", {600, 260}, 3, 0.1},
            {"a match near the top of the screen", {400, 0}, 0, 1.5},
            {"a match scrolled into view from far below", {400, 200}, 400, 1.5},
        };
        const QRect screen = form->screen()->availableGeometry();
        for (const Case& c : cases) {
            std::string text;
            for (int line = 0; line < 500; ++line) text += (line == c.matchLine ? "TARGET" : "other") + std::string(" line\r\n");
            QVERIFY(form->Memo1->ReplaceText(std::move(text)));
            form->move(screen.topLeft() + c.window);
            FindDialog* dialog = OpenFind();
            QVERIFY(dialog);
            dialog->SetFindText(Text("target"));
            // Found once with the dialog out of the way, to learn where the match shows; then
            // from the start again with the dialog over it.
            dialog->move(screen.right() - dialog->frameGeometry().width(), screen.bottom() - dialog->frameGeometry().height());
            Child<QPushButton>(dialog, "findNext")->click();
            const QRect match = MatchOnScreen();
            QVERIFY2(!match.isEmpty(), c.name);
            QVERIFY2(!dialog->frameGeometry().intersects(match), c.name);
            // The caret goes back to the start so that the second search comes down to the same
            // match. The match's box had to be read before this, as it is worked out from the
            // selection.
            form->Memo1->SetSelection(0, 0);
            const int right = match.left() + static_cast<int>(c.across * match.width());
            dialog->move(right - dialog->frameGeometry().width(), match.center().y() - dialog->frameGeometry().height() / 2);
            QVERIFY2(dialog->frameGeometry().intersects(match), c.name);
            QVERIFY2(screen.contains(dialog->frameGeometry()), c.name);

            Child<QPushButton>(dialog, "findNext")->click();
            // The match has to show where it did the first time, otherwise the rectangle learnt
            // then would say nothing about the overlap.
            QCOMPARE(MatchOnScreen(), match);
            QVERIFY2(!dialog->frameGeometry().intersects(match), c.name);
            QVERIFY2(screen.contains(dialog->frameGeometry()), c.name);
            dialog->close();
        }
    }

    void ReplacesOneByOneAndAllAtOnceAsOneUndoStep()
    {
        QTest::keyClick(form->Memo1, Qt::Key_H, Qt::ControlModifier);
        auto* dialog = form->findChild<FindDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), Text("置換"));
        QTest::keyClicks(Child<QLineEdit>(dialog, "findText"), "ab");
        Child<QLineEdit>(dialog, "replacementText")->setText(Text("鍵"));
        // The first press selects the match, the second replaces it and selects the next.
        Child<QPushButton>(dialog, "replace")->click();
        QCOMPARE(Selection(), (std::pair{1, 3}));
        Child<QPushButton>(dialog, "replace")->click();
        QCOMPARE(form->Memo1->toPlainText(), Text("x鍵\nⅰAB\nアab\nⅰ"));
        // The first line is now one character shorter, so "AB", which stood at 5, is the next
        // match at 4.
        QCOMPARE(Selection(), (std::pair{4, 6}));
        form->Memo1->undo();
        QCOMPARE(form->Memo1->Text(), Bytes);

        QString told;
        {
            ModalScript script{Answer(QMessageBox::Ok, &told)};
            Child<QPushButton>(dialog, "replaceAll")->click();
        }
        QCOMPARE(told, Text("3 個の文字列を置換しました。"));
        // Lines without a match keep their bytes: the last line's IBM code stays, where the
        // replaced line takes the code the encoder chooses.
        std::string replacedLine;
        EncodeCp932(u"ⅰ鍵", replacedLine);
        QCOMPARE(form->Memo1->Text(), "x\x8c\xae\r\n" + replacedLine + "\r\n\x83\x41\x8c\xae\r\n\xfa\x40");
        QVERIFY(form->Memo1->IsModified());
        form->Memo1->undo();
        // Undo has to give back the bytes and not just the characters: the second line's "ⅰ" was
        // EE EF, whichever code the encoder wrote for it.
        QCOMPARE(form->Memo1->Text(), Bytes);
        QCOMPARE(Selection(), (std::pair{9, 11}));
        form->Memo1->redo();
        QCOMPARE(form->Memo1->toPlainText(), Text("x鍵\nⅰ鍵\nア鍵\nⅰ"));

        Child<QLineEdit>(dialog, "findText")->setText(Text("zz"));
        {
            ModalScript script{Answer(QMessageBox::Ok, &told)};
            Child<QPushButton>(dialog, "replaceAll")->click();
        }
        QCOMPARE(told, Text("「zz」が見つかりません。"));
    }

    void GoesToALineAndRefusesOneOutOfRange()
    {
        const auto goToLine = [&] {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            QTest::keyClick(form->Memo1, Qt::Key_G, Qt::ControlModifier);
        };
        {
            ModalScript script{TypeLine("3")};
            goToLine();
        }
        QCOMPARE(Selection(), (std::pair{8, 8}));
        QString told;
        {
            // The text has four lines, so 5 is refused. The steps meet the line dialog, the
            // message, and the line dialog again, which is cancelled and leaves the caret at 8.
            ModalScript script{TypeLine("5"), Answer(QMessageBox::Ok, &told), CancelDialog()};
            goToLine();
        }
        QCOMPARE(told, Text("行番号が範囲外です。"));
        QCOMPARE(Selection(), (std::pair{8, 8}));
        {
            ModalScript script{TypeLine("4")};
            goToLine();
        }
        QCOMPARE(Selection(), (std::pair{12, 12}));
    }

    // A line gone to shows whole, however far the view must scroll and from wherever, when it
    // fits: every seventh line wraps over two rows, and from the top the lines below the view
    // come in at its bottom, where a row can show only in part.
    void ALineGoneToShowsWhole()
    {
        std::string text;
        std::vector<int> ends;  // of each line, in units
        for (int line = 1; line <= 40; ++line) {
            const std::string shown = line % 7 == 3 ? std::string(60, 'w') + " " + std::string(60, 'x') : "line " + std::to_string(line);
            ends.push_back((ends.empty() ? 0 : ends.back() + 1) + static_cast<int>(shown.size()));
            text += shown + "\r\n";
        }
        TMemo* memo = form->Memo1;
        QVERIFY(memo->ReplaceText(std::move(text)));
        const QRect view = memo->viewport()->rect().adjusted(0, 4, 0, -4);
        for (int line = 1; line <= 40; ++line) {
            memo->SetSelection(0, 0);
            {
                ModalScript script{TypeLine(QString::number(line))};
                QVERIFY(QTest::qWaitForWindowActive(form.get()));
                QTest::keyClick(memo, Qt::Key_G, Qt::ControlModifier);
            }
            const int start = line == 1 ? 0 : ends[line - 2] + 1;
            QCOMPARE(Selection(), (std::pair{start, start}));
            for (const int at : {start, ends[line - 1] - 1})
                QVERIFY2(view.contains(memo->OffsetRect(at)), qPrintable(QStringLiteral("line %1, unit %2").arg(line).arg(at)));
        }
    }

    // Every second byte of this text is a candidate the search looks at and turns down, so the
    // search runs long enough to be stopped.
    void ALongSearchShowsTheBusyCursorAndEscapeStopsIt()
    {
        // Each line is 62 bytes and a two-byte break, 64 in all, so 2 << 20 lines make 128 MiB.
        std::string line;
        for (int i = 0; i < 31; ++i) line += "\x82\xa0";
        std::string text;
        for (int i = 0; i < (2 << 20); ++i) text += line + "\r\n";
        QVERIFY(form->Memo1->ReplaceText(std::move(text)));
        FindDialog* dialog = OpenFind();
        QVERIFY(dialog);
        dialog->SetFindText(QString(QChar(0xF7A0)));
        bool busy = false;
        // The search runs inside the click below, so this fires during it only if the search lets
        // events through. Had the search ended sooner, busy would still be false.
        QTimer::singleShot(120, form.get(), [&] {
            busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::keyClick(form->Memo1, Qt::Key_Escape);
        });
        {
            // With no steps, the script closes any dialog that shows and fails the test, so a
            // stopped search must not say that nothing was found.
            ModalScript noMessage;
            Child<QPushButton>(dialog, "findNext")->click();
        }
        QVERIFY(busy);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(Selection(), (std::pair{0, 0}));
    }

private:
    // Picks the visible dialog by its title, as the replace dialog is of the same class and may be
    // a child of the form too. Gives null if none shows, which callers check.
    FindDialog* OpenFind()
    {
        QTest::keyClick(form->Memo1, Qt::Key_F, Qt::ControlModifier);
        for (auto* dialog : form->findChildren<FindDialog*>())
            if (dialog->windowTitle() == Text("検索") && dialog->isVisible()) return dialog;
        return nullptr;
    }

    std::pair<int, int> Selection() const { return {form->Memo1->AnchorPosition(), form->Memo1->CaretPosition()}; }

    // The boxes of the selected characters, on the screen.
    QRect MatchOnScreen() const
    {
        QRect match;
        // After a backward selection the caret lies before the anchor. The braces pick the minmax
        // that returns values; with two plain arguments it would return references to temporaries
        // already gone.
        const auto [from, to] = std::minmax({form->Memo1->AnchorPosition(), form->Memo1->CaretPosition()});
        for (int at = from; at < to; ++at) match |= form->Memo1->OffsetRect(at);
        if (match.isEmpty()) return {};
        return {form->Memo1->viewport()->mapToGlobal(match.topLeft()), match.size()};
    }

    std::unique_ptr<TForm1> form;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    SearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "search_test.moc"
