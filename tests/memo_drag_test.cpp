// Dragging the selection with the mouse, within the editor and out to a line edit, moving and
// copying, beside Qt's own text control given the same drags. These tests need a real X server
// and start a new one (see CMakeLists.txt): a drag runs its own event loop in the windowing
// system's drag and drop, and the offscreen platform's ends every drag at once, as if nothing
// took it.

#include "app/application.h"
#include "support/editors_side_by_side.h"

#include <QTimer>
#include <QWindow>
#include <QUndoStack>

#include <functional>
#include <optional>

namespace {

enum class Target { Editor, LineEdit };

// Drags the selection of an editor, as a user does: a press in it at `from`, a move that starts
// the drag, moves over `target` with `modifiers` held, then a release at `to` there, or Escape,
// which cancels the drag. `whileOver` runs while the text hovers at `to`. The events go to the
// window, as the windowing system's do.
void DragSelection(QWidget* source, QPoint from, QWidget* target, QPoint to, Qt::KeyboardModifiers modifiers, bool cancel,
    const std::function<void()>& whileOver)
{
    QWindow* window = source->window()->windowHandle();
    const QPoint start = source->mapTo(source->window(), from);
    const QPoint end = target->mapTo(target->window(), to);
    QObject steps;  // what is still to come goes with it if the drag never started
    QTimer::singleShot(50, &steps, [&] { QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers, end + QPoint(5, 0)); });
    QTimer::singleShot(100, &steps, [&] { QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers, end); });
    QTimer::singleShot(150, &steps, [&] {
        whileOver();
        if (cancel)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QTest::mouseRelease(window, Qt::LeftButton, modifiers, end);
    });
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // The drag starts here, and runs to its end before the move returns.
    QTest::mouseMove(window, start + QPoint(QApplication::startDragDistance() + 5, 0));
    if (cancel) QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(QApplication::startDragDistance() + 5, 0));
    // The drag hands the release it took back to the window once it is over; left waiting, it
    // would end the next drag at once.
    QCoreApplication::processEvents();
}

}  // namespace

class MemoDragTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        editors = std::make_unique<EditorsSideBySide>();
        QVERIFY(editors->Show());
    }

    // Each case drags from the middle of the selection to a place, in rows and ASCII
    // characters' widths, in the same editor or in the line edit.
    void DraggedSelectionMovesOrCopiesAsInQtsOwnControl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<Target>("target");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("column");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("hovered");  // where the drop caret stood over the editor, if it did
        QTest::addColumn<QString>("result");

        const QString text = Text("one two three four");
        const QString japanese = Text("one 日本語 two");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Target editor = Target::Editor;
        const Target line = Target::LineEdit;
        QTest::newRow("moved on") << text << 4 << 8 << editor << 0 << 14.0 << none << false << 14 << Text("one three two four");
        QTest::newRow("moved back") << text << 14 << 8 << editor << 0 << 4.0 << none << false << 4 << Text("one three two four");
        QTest::newRow("copied with Ctrl") << text << 4 << 8 << editor << 0 << 14.0 << ctrl << false << 14 << Text("one two three two four");
        QTest::newRow("moved across lines, Japanese")
            << Text("日本語の文\nかなtext") << 1 << 8 << editor << 1 << 8.0 << none << false << 12 << Text("日text本語の文\nかな");
        QTest::newRow("dropped within itself") << text << 4 << 13 << editor << 0 << 10.0 << none << false << 10 << text;
        QTest::newRow("cancelled by Escape") << text << 4 << 8 << editor << 0 << 14.0 << none << true << 14 << text;
        QTest::newRow("moved to a line edit") << japanese << 4 << 7 << line << 0 << 2.0 << none << false << -1 << Text("one  two");
        QTest::newRow("copied to a line edit with Ctrl") << japanese << 7 << 4 << line << 0 << 2.0 << ctrl << false << -1 << japanese;
        QTest::newRow("cancelled over a line edit") << text << 4 << 8 << line << 0 << 2.0 << none << true << -1 << text;
    }
    void DraggedSelectionMovesOrCopiesAsInQtsOwnControl()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(Target, target);
        QFETCH(int, row);
        QFETCH(double, column);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, cancel);
        QFETCH(int, hovered);
        QFETCH(QString, result);

        struct Seen {
            QString text;
            int anchor = 0;
            int caret = 0;
            QString dropped;  // what the line edit got
        };
        TMemo* memo = editors->memo;
        QPlainTextEdit* plain = editors->plain;
        std::optional<int> hovering;  // the editor's drop position while the text hovered
        const auto drag = [&](QAbstractScrollArea* editor) {
            editors->line->clear();
            QWidget* over = target == Target::Editor ? editor->viewport() : editors->line;
            const QPoint to = target == Target::Editor ? editors->At(row, column) : QPoint(editors->charWidth * column, over->height() / 2);
            DragSelection(editor->viewport(), From(editor, (anchor + caret) / 2), over, to, modifiers, cancel, [&] {
                if (editor == memo) hovering = memo->DropPosition();
            });
            return editors->line->text();
        };

        QVERIFY(editors->Load(text, anchor, caret));
        const int stepsBefore = memo->HistoryIndex();
        const QString dropped = drag(memo);
        const Seen ours{memo->toPlainText(), memo->AnchorPosition(), memo->CaretPosition(), dropped};
        QCOMPARE(memo->DropPosition(), std::nullopt);
        // What it changed is one undo step.
        QCOMPARE(memo->HistoryIndex() - stepsBefore, ours.text == text ? 0 : 1);
        memo->undo();
        QCOMPARE(memo->toPlainText(), text);

        const QString qtsDropped = drag(plain);
        const Seen qts{plain->toPlainText(), plain->textCursor().anchor(), plain->textCursor().position(), qtsDropped};
        QCOMPARE(ours.text, qts.text);
        QCOMPARE(ours.anchor, qts.anchor);
        QCOMPARE(ours.caret, qts.caret);
        QCOMPARE(ours.dropped, qts.dropped);
        QCOMPARE(ours.text, result);
        // The line edit gets the text as shown.
        const QString selected = text.mid(std::min(anchor, caret), std::abs(caret - anchor));
        QCOMPARE(ours.dropped, target == Target::LineEdit && !cancel ? selected : QString());
        // While the text hovered over the editor, the drop caret stood under the pointer; over the
        // line edit there was none.
        QCOMPARE(hovering.value_or(-1), hovered);
    }

private:
    // A point in the editor's viewport over the character at `offset`.
    QPoint From(QAbstractScrollArea* editor, int offset) const
    {
        if (editor == editors->memo) return editors->memo->OffsetRect(offset).center();
        QTextCursor cursor = editors->plain->textCursor();
        cursor.setPosition(offset);
        return editors->plain->cursorRect(cursor).center() + QPoint(2, 0);
    }

    std::unique_ptr<EditorsSideBySide> editors;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    MemoDragTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "memo_drag_test.moc"
