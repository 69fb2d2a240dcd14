// Copying through a compositor's bridge from X11 to Wayland: the program is an X11 client of
// weston's Xwayland, and a GTK program, a Wayland client of that weston, pastes what it copied
// (see CMakeLists.txt). Weston hands on only the clipboard's UTF-8 text, and no primary selection.
#include "app/application.h"
#include "support/modal_script.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QProcess>
#include <QTest>

namespace {

// What a GTK program on Wayland pastes: the clipboard's text, a NUL, the primary selection's.
QByteArray PastedOnWayland()
{
    QProcess gtkProgram;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    gtkProgram.setProcessEnvironment(environment);
    gtkProgram.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_CLIPBOARD_READER)});
    // The editor answers, through Xwayland, while the GTK program waits.
    if (!QTest::qWaitFor([&] { return gtkProgram.state() == QProcess::NotRunning; }, 20000)) return "(still running)";
    return gtkProgram.exitCode() == 0 ? gtkProgram.readAllStandardOutput() : "(failed) " + gtkProgram.readAllStandardError();
}

}  // namespace

class XwaylandClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run by on-new-wayland-server --xwayland");
    }

    // Pasted as it was copied, though the text changed since, then as copied anew: the bridge
    // follows each new owner of the clipboard. A byte mark goes as the character the editor shows.
    void AGtkProgramOnWaylandPastesWhatWasCopied()
    {
        const std::unique_ptr<TForm1> form = ShowNewForm();
        QVERIFY(form);
        QVERIFY(form->Memo1->ReplaceText(std::string("abc\r\n\x8A\xBF\x8E\x9A\xA0")));  // 漢字, then the byte A0
        form->Memo1->setFocus();
        QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_End);
        QTest::keyClick(form->Memo1, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(form->Memo1, "x");
        QCOMPARE(form->Memo1->Text(), std::string("abc\r\nx"));
        QCOMPARE(PastedOnWayland(), QByteArray("abc\n漢字\xEF\x9E\xA0\0", 14));

        QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(PastedOnWayland(), QByteArray("abc\nx\0", 6));
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    XwaylandClipboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "xwayland_clipboard_test.moc"
