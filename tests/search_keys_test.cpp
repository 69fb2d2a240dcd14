// Finding, replacing and going to a line by keys alone, as a user would, on a real X server.
#include "app/application.h"
#include "components/find_dialog.h"
#include "support/by_keys.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QApplication>
#include <QTest>

class SearchKeysTest : public QObject {
    Q_OBJECT

private slots:
    void FindReplaceAndGoToALineByKeys()
    {
        const std::unique_ptr<TForm1> form = ShowNewForm();
        QVERIFY(form);
        QVERIFY(form->Memo1->ReplaceText("one two\r\ntwo\r\nthree two"));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
        const auto selection = [&] { return std::pair{form->Memo1->AnchorPosition(), form->Memo1->CaretPosition()}; };

        // Ctrl+F, the text, Enter: the first match; Escape closes the dialog; F3 goes on.
        Press(Qt::Key_F, Qt::ControlModifier);
        auto* find = form->findChild<FindDialog*>();
        QVERIFY(find);
        QVERIFY(FocusIn(find));
        Type("two");
        Press(Qt::Key_Return);
        QCOMPARE(selection(), (std::pair{4, 7}));
        Press(Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !find->isVisible(); }));
        QVERIFY(FocusIn(form.get()));
        Press(Qt::Key_F3);
        QCOMPARE(selection(), (std::pair{8, 11}));
        Press(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selection(), (std::pair{4, 7}));

        // Ctrl+H, the text, Tab, the replacement, Tab on to "すべて置換" and Space: all replaced,
        // told in a message box that Enter closes; Ctrl+Z in the editor brings the text back.
        Press(Qt::Key_H, Qt::ControlModifier);
        FindDialog* replace = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            replace = qobject_cast<FindDialog*>(QApplication::activeWindow());
            return replace && replace != find;
        }));
        QVERIFY(FocusIn(replace));
        QCOMPARE(replace->FindText(), Text("two"));  // the selection
        Press(Qt::Key_Tab);
        Type("2");
        for (int i = 0; i < 4; ++i) Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("replaceAll"));
        {
            ModalScript script{PressInDialog(Qt::Key_Return)};
            Press(Qt::Key_Space);
        }
        QCOMPARE(form->Memo1->toPlainText(), Text("one 2\n2\nthree 2"));
        QVERIFY(FocusIn(replace));
        Press(Qt::Key_Escape);
        QVERIFY(FocusIn(form.get()));
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Memo1->Text(), std::string("one two\r\ntwo\r\nthree two"));

        // Ctrl+G, a number, Enter: the caret at the start of that line.
        {
            ModalScript script{[](QWidget* dialog) {
                QTest::keyClicks(dialog->focusWidget(), "3");
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            }};
            Press(Qt::Key_G, Qt::ControlModifier);
        }
        QCOMPARE(selection(), (std::pair{12, 12}));
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    SearchKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "search_keys_test.moc"
