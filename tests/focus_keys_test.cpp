// The editor takes the keys when the window first shows and again after every dialog of the
// window, with no click: typed by keys alone, through every dialog, then saved. Run offscreen
// and on a new Xvfb, where no window manager hands the keys back when a dialog closes.
#include "app/application.h"
#include "components/find_dialog.h"
#include "support/by_keys.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

class FocusKeysTest : public QObject {
    Q_OBJECT

private slots:
    void TypingNeedsNoClickAtStartNorAfterAnyDialog()
    {
        ScratchFolder folder;
        const QString read = QString::fromStdString(folder.File("read.dat"));
        const QString missing = QString::fromStdString(folder.File("missing.dat"));
        const QString written = QString::fromStdString(folder.File("written.dat"));
        WriteBytes(read.toStdString(), "\x8a\xbf\r\n\x81");  // 漢, a line end, a lone lead byte

        const std::unique_ptr<TForm1> form = ShowNewForm();
        QVERIFY(form);
        form->activateWindow();  // as a window manager does with a new window
        QVERIFY(FocusIn(form.get()));
        QCOMPARE(QApplication::focusWidget(), form->Memo1);
        Type("a");

        // Find: nothing found is told over the dialog, which then has the keys back.
        Press(Qt::Key_F, Qt::ControlModifier);
        auto* find = form->findChild<FindDialog*>();
        QVERIFY(find);
        QVERIFY(FocusIn(find));
        Type("zz");
        {
            ModalScript script{PressInDialog(Qt::Key_Return)};
            Press(Qt::Key_Return);
        }
        QVERIFY(FocusIn(find));
        Press(Qt::Key_Escape);
        QVERIFY(FocusIn(form.get()));
        Type("b");

        Press(Qt::Key_H, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() && QApplication::activeWindow() != form.get(); }));
        QVERIFY(FocusIn(QApplication::activeWindow()));
        Press(Qt::Key_Escape);
        QVERIFY(FocusIn(form.get()));
        Type("c");

        {
            ModalScript script{PressInDialog(Qt::Key_Escape)};
            Press(Qt::Key_G, Qt::ControlModifier);
        }
        QVERIFY(FocusIn(form.get()));
        Type("d");

        // The read command from the File menu: the question about the changed text, a file that
        // is missing (its message), then the file.
        {
            ModalScript script{Answer(QMessageBox::Discard), Choose(missing), PressInDialog(Qt::Key_Return)};
            Press(Qt::Key_F, Qt::AltModifier);
            Press(Qt::Key_1);
        }
        QVERIFY(FocusIn(form.get()));
        QCOMPARE(form->Memo1->Text(), std::string("abcd"));
        Type("e");
        {
            ModalScript script{Answer(QMessageBox::Discard), Choose(read)};
            Press(Qt::Key_F, Qt::AltModifier);
            Press(Qt::Key_1);
        }
        QVERIFY(FocusIn(form.get()));
        Press(Qt::Key_End);
        Type("f");

        {
            ModalScript script{Choose(written)};
            Press(Qt::Key_F, Qt::AltModifier);
            Press(Qt::Key_2);
        }
        QCOMPARE(ReadBytes(written.toStdString()),
            std::string("\x8a\xbf"
                        "f\r\n\x81"));
        QVERIFY(FocusIn(form.get()));
        Type("g");
        QCOMPARE(form->Memo1->Text(),
            std::string("\x8a\xbf"
                        "fg\r\n\x81"));
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    FocusKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "focus_keys_test.moc"
