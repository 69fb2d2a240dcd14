// Random keys, clicks, drags, input-method events, undo, redo and resizes on the editor, with its
// text checked after every event against the bytes it would write.
#include "editor/memo.h"
#include "cp932/cp932_codec.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <random>

namespace {

// Decodes the whole text at one go, as a yardstick that knows nothing of how the editor keeps,
// edits or lays out its text.
QString Shown(std::string_view bytes)
{
    return QString::fromStdU16String(DecodeCp932(bytes));
}

// Lines of characters that decode the same wherever they stand, some of several pieces, some
// with runs of half-width voiced marks (which combine with what is before them).
// Lines of up to 10 KiB, and with `longLine` one of 70 to 80 KiB among them, laid out in parts.
std::string RandomText(std::mt19937& random, bool longLine)
{
    // The last entry is 40 bytes long, so a line can run up to 39 bytes past the length drawn for
    // it.
    const std::vector<std::string> characters
        = {"a", " ", "\x82\xa0", "\x88\x9f", "\xb1", "\x80", "\xfd", "\x87\x9a", "x", std::string(40, '\xde')};
    std::string text;
    // 1 to 40 lines.
    for (int line = 0, lines = 1 + static_cast<int>(random() % 40); line < lines; ++line) {
        // One line in eight takes 1000 to 9999 bytes and the others 0 to 59, so empty lines turn
        // up too.
        std::size_t length = random() % 8 == 0 ? 1000 + random() % 9000 : random() % 60;
        // With a single line, lines / 2 is 0 and that line becomes the long one, so there is a
        // long line whatever count was drawn.
        if (longLine && line == lines / 2) length = 70'000 + random() % 10'000;
        const std::size_t start = text.size();
        while (text.size() - start < length) text += characters[random() % characters.size()];
        // The last line gets no break, so a text of one line holds none at all.
        if (line + 1 < lines) text += "\r\n";
    }
    return text;
}

// One to three entries of the list joined: from a single unit up to 90 half-width marks in one
// event.
QString RandomUnits(std::mt19937& random)
{
    const QStringList units = {QStringLiteral("a"), QStringLiteral("あ"), QStringLiteral("亜"), QStringLiteral(" "),
        QStringLiteral("\uF780"), QStringLiteral("ｱ"), QString(30, QChar(0xFF9E))};
    QString text;
    for (int i = 0, count = 1 + static_cast<int>(random() % 3); i < count; ++i)
        text += units[static_cast<qsizetype>(random() % units.size())];
    return text;
}

// Typing as a keyboard layout gives it: one key event with the text.
void Type(TMemo& memo, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(&memo, &press);
}

// Asks a freshly built context menu, whose undo entry is enabled only while there is a step to
// undo. The caller owns the menu, so it is deleted on return.
bool CanUndo(TMemo& memo)
{
    std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
    return menu->findChild<QAction*>(QStringLiteral("edit-undo"))->isEnabled();
}

class MemoRandomTest : public QObject {
    Q_OBJECT

private slots:
    void RandomEventsKeepTheTextAsItsBytes_data()
    {
        QTest::addColumn<bool>("longLine");
        QTest::newRow("lines") << false;
        QTest::newRow("a line laid out in parts") << true;
    }

    void RandomEventsKeepTheTextAsItsBytes()
    {
        QFETCH(bool, longLine);
        // The variable sets the length of the run. A value that is no number gives 0 events, and
        // the check on the count of undone steps below then fails.
        const int events = std::getenv("KIRVEN_RANDOM_EVENTS") ? std::atoi(std::getenv("KIRVEN_RANDOM_EVENTS")) : 10000;
        // The fixed seed makes every run of a build replay the same events. One more or one fewer
        // call of random() anywhere changes all that follow it.
        std::mt19937 random(1932);
        TMemo memo;
        memo.resize(300, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        memo.setFocus();
        int failures = 0;
        // A failure is only counted here. The count is checked after the loop, once pending events
        // have been delivered.
        QObject::connect(&memo, &TMemo::Failed, [&failures] { ++failures; });
        const std::string original = RandomText(random, longLine);
        QVERIFY(memo.ReplaceText(std::string(original)));

        const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
            {Qt::Key_Left, {}},
            {Qt::Key_Right, {}},
            {Qt::Key_Up, {}},
            {Qt::Key_Down, {}},
            {Qt::Key_Home, {}},
            {Qt::Key_End, {}},
            {Qt::Key_Left, Qt::ShiftModifier},
            {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_Down, Qt::ShiftModifier},
            {Qt::Key_Left, Qt::ControlModifier},
            {Qt::Key_Right, Qt::ControlModifier},
            {Qt::Key_Home, Qt::ControlModifier},
            {Qt::Key_End, Qt::ControlModifier},
            {Qt::Key_PageUp, {}},
            {Qt::Key_PageDown, Qt::ShiftModifier},
            {Qt::Key_Return, {}},
            {Qt::Key_Backspace, {}},
            {Qt::Key_Delete, {}},
            {Qt::Key_Backspace, Qt::ControlModifier},
            {Qt::Key_Delete, Qt::ControlModifier},
            {Qt::Key_Z, Qt::ControlModifier},
            {Qt::Key_Y, Qt::ControlModifier},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_A, Qt::ControlModifier},
            {Qt::Key_C, Qt::ControlModifier},
            {Qt::Key_X, Qt::ControlModifier},
            {Qt::Key_V, Qt::ControlModifier},
        };
        // From -20 to 319 across and -20 to 219 down, so some points lie outside the viewport on
        // each side while it has its first size.
        const auto randomPoint = [&] { return QPoint(static_cast<int>(random() % 340) - 20, static_cast<int>(random() % 240) - 20); };
        for (int event = 0; event < events; ++event) {
            // Out of 20: 8 keys, 3 typed texts, 2 drags, 1 double click, 2 compositions, 1 resize,
            // 1 turn of the wheel and 2 repaints.
            const unsigned kind = random() % 20;
            if (kind < 8) {
                const auto& [key, modifiers] = keys[random() % keys.size()];
                QTest::keyClick(&memo, key, modifiers);
            } else if (kind < 11) {
                Type(memo, RandomUnits(random));
            } else if (kind < 13) {
                const QPoint from = randomPoint();
                QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, from);
                QTest::mouseMove(memo.viewport(), randomPoint());
                QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, randomPoint());
            } else if (kind < 14) {
                QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, randomPoint());
            } else if (kind < 16) {
                // The preedit's caret is put at 0 to 2, which can be past the end of a preedit of
                // one unit.
                QInputMethodEvent composing(RandomUnits(random), {{QInputMethodEvent::Cursor, static_cast<int>(random() % 3), 1, {}}});
                QApplication::sendEvent(&memo, &composing);
                QInputMethodEvent commit;
                // Half of the commits carry no text: they end the composing and must leave the
                // text as it was.
                if (random() % 2) commit.setCommitString(RandomUnits(random));
                QApplication::sendEvent(&memo, &commit);
            } else if (kind < 17) {
                memo.resize(80 + static_cast<int>(random() % 500), 40 + static_cast<int>(random() % 400));
            } else if (kind < 18) {
                QWheelEvent wheel(QPointF(50, 50), memo.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, random() % 2 ? 240 : -360),
                    Qt::NoButton, {}, Qt::NoScrollPhase, false);
                QApplication::sendEvent(memo.viewport(), &wheel);
            } else {
                memo.viewport()->repaint();
            }
            const std::string bytes = memo.Text();
            // The decoded text, the length in bytes and the comparison with given bytes are
            // separate answers of the editor; each must agree with the bytes just read.
            QCOMPARE(memo.toPlainText(), Shown(bytes));
            QCOMPARE(memo.TextLength(), bytes.size());
            QVERIFY(memo.Holds(bytes));
            QVERIFY(memo.CaretPosition() <= memo.toPlainText().size());
            QVERIFY(memo.AnchorPosition() <= memo.toPlainText().size());
        }

        QCoreApplication::processEvents();
        QCOMPARE(failures, 0);

        // Every edit undone gives back the bytes as they were read, whatever was typed between.
        const std::string edited = memo.Text();
        int undone = 0;
        // The steps are counted so that exactly as many can be redone below.
        for (; CanUndo(memo); ++undone) QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(undone > 100);
        QCOMPARE(memo.Text(), original);
        // Redo stops at the count: where the random events ended with undos of their own, the
        // history may hold further steps, and redoing those would go past the edited text.
        for (int i = 0; i < undone; ++i) QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(memo.Text(), edited);
    }
};

}  // namespace

QTEST_MAIN(MemoRandomTest)
#include "memo_random_test.moc"
