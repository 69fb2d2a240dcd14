// Ctrl+Y redoes, as on Windows, where many DAT files come from, beside the desktop's own redo
// keys: in the editor and in the window. Run offscreen, and on an X server, whose desktop keys
// leave Ctrl+Y out.
#include "app/application.h"
#include "support/modal_script.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QTest>

class RedoKeysTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            QVERIFY(!QKeySequence::keyBindings(QKeySequence::Redo).contains(CtrlY));
    }

    // Among typing, undo and moves, each redo key redoes the step undone last.
    void CtrlYRedoesBesideTheDesktopsRedoKeys()
    {
        TMemo memo;
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QVERIFY(memo.ReplaceText("one two"));
        memo.SetSelection(3, 3);
        QTest::keyClicks(&memo, "ab");
        QTest::keyClick(&memo, Qt::Key_End);
        QTest::keyClicks(&memo, "cd");
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo.toPlainText(), Text("one two"));
        QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(memo.toPlainText(), Text("oneab two"));
        QCOMPARE(memo.CaretPosition(), 5);
        QTest::keyClick(&memo, Qt::Key_Home);
        for (const QKeySequence& redo : QKeySequence::keyBindings(QKeySequence::Redo)) {
            QTest::keySequence(&memo, redo);
            QCOMPARE(memo.toPlainText(), Text("oneab twocd"));
            QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        }
        QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);  // not a redo key, nor typed
        QCOMPARE(memo.toPlainText(), Text("oneab two"));
        QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(memo.toPlainText(), Text("oneab twocd"));
        QTest::keyClick(&memo, Qt::Key_Y, Qt::ControlModifier);  // nothing left to redo
        QCOMPARE(memo.toPlainText(), Text("oneab twocd"));
    }

    // No command of the window's menus takes Ctrl+Y, so it reaches the editor.
    void CtrlYRedoesInTheWindow()
    {
        const std::unique_ptr<TForm1> form = ShowNewForm();
        QVERIFY(form);
        for (const QAction* action : form->findChildren<QAction*>())
            QVERIFY2(!action->shortcuts().contains(CtrlY), qPrintable(action->text()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
        QTest::keyClicks(form->Memo1, "ab");
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QTest::keyClicks(form->Memo1, "c");
        QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Memo1->Text(), std::string("ab\r\n"));
        QTest::keyClick(form->Memo1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(form->Memo1->Text(), std::string("ab\r\nc"));
        QVERIFY(form->Memo1->IsModified());
    }

private:
    const QKeySequence CtrlY{Qt::CTRL | Qt::Key_Y};
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    RedoKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "redo_keys_test.moc"
