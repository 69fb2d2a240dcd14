// Pasting into the editor by each way a user has. These tests need a real X server and start
// a new one (see CMakeLists.txt): there, as after a fresh login, nobody owns the clipboard,
// which the offscreen platform, whose clipboard lives inside the process, cannot show. They
// act on the editor only as a user would: keys, mouse clicks and its context menu.

#include "app/application.h"
#include "support/modal_script.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

enum class PasteWay { ControlV, ShiftInsert, ContextMenu, MiddleClick };

// Right of the short text of the editor's first line: a click there puts the caret at its end.
QPoint EndOfFirstLine(const TMemo& memo)
{
    return {memo.viewport()->width() - 10, memo.fontMetrics().height() / 2};
}

// The entry of a menu whose label, without its mnemonic and shortcut, is `label`.
QAction* EntryLabelled(const QMenu& menu, const QString& label)
{
    for (QAction* action : menu.actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == label) return action;
    return nullptr;
}

// Right-clicks the editor at `point` and clicks the entry `label` of the context menu it
// shows, whether that menu runs its own event loop or not. A disabled entry leaves the menu
// open, and Escape closes it. Returns whether the menu had such an entry.
bool ChooseFromContextMenu(TMemo& memo, QPoint point, const QString& label)
{
    bool shown = false;
    bool found = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        watch.stop();
        shown = true;
        if (QAction* entry = EntryLabelled(*menu, label)) {
            found = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        }
        if (QApplication::activePopupWidget() == menu) QTest::keyClick(menu, Qt::Key_Escape);
    });
    watch.start(10);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, point, memo.viewport()->mapToGlobal(point));
    QApplication::sendEvent(memo.viewport(), &rightClick);
    return QTest::qWaitFor([&] { return shown && !QApplication::activePopupWidget(); }) && found;
}

bool Paste(TMemo& memo, PasteWay way)
{
    switch (way) {
    case PasteWay::ControlV:
        QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
        return true;
    case PasteWay::ShiftInsert:
        QTest::keyClick(&memo, Qt::Key_Insert, Qt::ShiftModifier);
        return true;
    case PasteWay::ContextMenu:
        return ChooseFromContextMenu(memo, EndOfFirstLine(memo), QStringLiteral("Paste"));
    case PasteWay::MiddleClick:
        QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, EndOfFirstLine(memo));
        return true;
    }
    return false;
}

// GTK on this X server, even when run from a Wayland session, and without the accessibility bus.
QProcessEnvironment OnThisXServer()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return environment;
}

bool HoldsNothing(QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return !data || data->formats().isEmpty();
}

}  // namespace

Q_DECLARE_METATYPE(PasteWay)

class PasteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        form->Memo1->setFocus();
        QTest::keyClicks(form->Memo1, "abc");
    }

    void cleanup() { form.reset(); }

    void PastingWhatNobodyOwnsChangesNothing_data() { AddWays(); }
    void PastingWhatNobodyOwnsChangesNothing()
    {
        QFETCH(PasteWay, way);
        QVERIFY2(HoldsNothing(QClipboard::Clipboard) && HoldsNothing(QClipboard::Selection), "a new X server's clipboard has no owner");

        QVERIFY(Paste(*form->Memo1, way));
        QCOMPARE(form->Memo1->Text(), std::string("abc"));
    }

    void PastesTheTextAnotherProgramCopied_data() { AddWays(); }
    void PastesTheTextAnotherProgramCopied()
    {
        QFETCH(PasteWay, way);
        QFETCH(QClipboard::Mode, source);
        QProcess otherProgram;
        otherProgram.start(QStringLiteral(CLIPBOARD_OWNER), {Text("貼り付け\n2行目"), Text("選択")});
        QVERIFY(otherProgram.waitForReadyRead());
        QCOMPARE(otherProgram.readLine(), QByteArray("ready\n"));
        // Until this program has heard of the new owner, it would paste what it knew before.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), Text("貼り付け\n2行目"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), Text("選択"));

        QVERIFY(Paste(*form->Memo1, way));
        QCOMPARE(form->Memo1->Text(),
            source == QClipboard::Selection ? std::string("abc\x91\x49\x91\xF0")
                                            : std::string("abc\x93\x5C\x82\xE8\x95\x74\x82\xAF\r\n2\x8D\x73\x96\xDA"));
        QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Memo1->Text(), std::string("abc"));

        otherProgram.closeWriteChannel();
        QVERIFY(otherProgram.waitForFinished());
    }

    // Another program, Qt's or GTK's, gets what the editor copied and selected as it was then,
    // though the text has changed since; a byte mark as its private-use character.
    void AnotherProgramPastesTheTextAsCopied_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("a Qt program") << QStringLiteral(CLIPBOARD_READER) << QStringList();
        QTest::newRow("a GTK 3 program") << QStringLiteral("/usr/bin/python3") << QStringList{QStringLiteral(GTK_CLIPBOARD_READER)};
    }
    void AnotherProgramPastesTheTextAsCopied()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        form->Memo1->insertPlainText(Text("\n漢字") + QChar(0xF7A0));
        QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_End);
        QTest::keyClick(form->Memo1, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(form->Memo1, "x");
        QCOMPARE(form->Memo1->Text(), std::string("abc\r\nx"));

        QProcess otherProgram;
        otherProgram.setProcessEnvironment(OnThisXServer());
        otherProgram.start(program, arguments);
        // The editor answers while the other program waits.
        QTRY_COMPARE_WITH_TIMEOUT(otherProgram.state(), QProcess::NotRunning, 10000);
        QCOMPARE(otherProgram.exitCode(), 0);
        QCOMPARE(otherProgram.readAllStandardOutput(), QByteArray("abc\n漢字\xEF\x9E\xA0\0漢字\xEF\x9E\xA0", 23));
    }

    // Every form is offered by its own name too, as a compositor's bridge from X11 to Wayland
    // hands them on: GTK programs there ask for UTF-8 text by name.
    void TheClipboardNamesEveryForm()
    {
        QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
        QProcess otherProgram;
        otherProgram.setProcessEnvironment(OnThisXServer());
        otherProgram.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_CLIPBOARD_READER), QStringLiteral("--targets")});
        QTRY_COMPARE_WITH_TIMEOUT(otherProgram.state(), QProcess::NotRunning, 10000);
        const QList<QByteArray> targets = otherProgram.readAllStandardOutput().trimmed().split('\n');
        for (const QByteArray form : {"text/plain", "text/plain;charset=utf-8", "UTF8_STRING", "text/html", "text/markdown",
                 "application/vnd.oasis.opendocument.text"})
            QVERIFY2(targets.contains(form), form.constData());
    }

private:
    // Each way to paste, with where it takes its text from.
    static void AddWays()
    {
        QTest::addColumn<PasteWay>("way");
        QTest::addColumn<QClipboard::Mode>("source");
        QTest::newRow("Ctrl+V") << PasteWay::ControlV << QClipboard::Clipboard;
        QTest::newRow("Shift+Insert") << PasteWay::ShiftInsert << QClipboard::Clipboard;
        QTest::newRow("the context menu's Paste") << PasteWay::ContextMenu << QClipboard::Clipboard;
        QTest::newRow("a middle click") << PasteWay::MiddleClick << QClipboard::Selection;
    }

    std::unique_ptr<TForm1> form;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    PasteTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "paste_test.moc"
