// Copying on Wayland, on a compositor of its own (weston, see CMakeLists.txt): GTK programs
// paste what the editor copied, every form is offered by name, and none is made before a
// program asks for it. The weston of Debian 12 has no primary selection.
#include "app/application.h"
#include "support/modal_script.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>

namespace {

// The most memory the process has held since the mark was last reset, in KiB.
long PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

bool ResetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Runs another program to its end, its output as it wrote it. The output goes through a file:
// Qt writes what is pasted at once, and would wait on a pipe that only this process reads.
QByteArray Run(const QString& program, const QStringList& arguments)
{
    QTemporaryFile output;
    if (!output.open()) return "(no file for the output)";
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    other.setProcessEnvironment(environment);
    other.setStandardOutputFile(output.fileName());
    other.start(program, arguments);
    // The editor answers while the other program waits.
    if (!QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 20000)) return "(still running)";
    return other.exitCode() == 0 ? output.readAll() : "(failed) " + other.readAllStandardError();
}

}  // namespace

class WaylandClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    // Weston takes a selection only with an input serial newer than the last selection's: a key
    // pressed on the X server it draws into brings one.
    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        QTRY_VERIFY(QGuiApplication::focusWindow() == form->windowHandle());
        QCOMPARE(Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")}), QByteArray());
    }

    void cleanup() { form.reset(); }

    // GTK 3 asks for UTF-8 text by name.
    void AGtkProgramPastesWhatWasCopied()
    {
        form->Memo1->insertPlainText(Text("abc\n漢字") + QChar(0xF7A0));
        QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(
            Run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_CLIPBOARD_READER)}), QByteArray("abc\n漢字\xEF\x9E\xA0\0", 14));
    }

    // Selecting and copying 16 MiB costs no more than a few pages: Qt fills in no form while the
    // selection changes. Weston then reads the first form at once (its clipboard keeps a copy of
    // every selection), and every form is offered by name.
    void EveryFormIsOfferedAndNoneIsMadeAsTheSelectionChanges()
    {
        std::string bytes;
        QByteArray pasted;
        for (int line = 0; bytes.size() < (std::size_t{16} << 20); ++line) {
            const std::string text = "line " + std::to_string(line) + std::string(50, 'x');
            bytes += text + "\r\n";
            pasted += QByteArray::fromStdString(text) + '\n';
        }
        QVERIFY(form->Memo1->ReplaceText(std::move(bytes)));
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(ResetPeak());
        const long before = PeakKiB();
        QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_Up, Qt::ShiftModifier);
        QVERIFY2(PeakKiB() - before < 4096, qPrintable(QStringLiteral("grew by %1 KiB").arg(PeakKiB() - before)));

        QList<QByteArray> types = Run(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")}).trimmed().split('\n');
        std::sort(types.begin(), types.end());
        QCOMPARE(types,
            (QList<QByteArray>{
                "application/vnd.oasis.opendocument.text", "text/html", "text/markdown", "text/plain", "text/plain;charset=utf-8"}));
        QCOMPARE(Run(QStringLiteral("wl-paste"),
                     {QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8")}),
            pasted);
        QVERIFY(PeakKiB() - before > 16384);  // the measure sees a decoding when there is one
    }

private:
    std::unique_ptr<TForm1> form;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    WaylandClipboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wayland_clipboard_test.moc"
