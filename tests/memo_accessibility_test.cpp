// What a screen reader reads of the editor through Qt's accessibility: its text, caret and
// selection, edits made through it, and what it is told of changes. Accessibility is on only
// where Qt has a bridge to assistive tools and a tool listens, so these tests run on an X
// server and an accessibility bus of their own (see CMakeLists.txt), as a screen reader's user
// has them.

#include "app/application.h"
#include "editor/memo.h"
#include "support/modal_script.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <iterator>
#include <memory>
#include <random>

namespace {

using Unit = std::pair<int, int>;

// The text events of the editor, written out as a test compares them, and the text and caret
// that a tool keeping its own copy of the text would have from them.
QStringList told;
// Only events of this object are written down. It stays null until a test sets it, and cleanup()
// makes it null again, so no test hears events by a pointer that an earlier one left behind.
QObject* listenedTo = nullptr;
// cleanup() clears told but neither this copy nor toldCaret, so a test that compares them has to
// set both from the editor before it installs the handler.
QString copied;
int toldCaret = 0;

// Qt takes a plain function pointer as its update handler, which cannot carry a test object, so
// what it gathers is kept at namespace scope. Each text event is both written to told and applied
// to the copy, in the order of arrival; the positions in an event hold only for the text that all
// earlier events have left.
void Listen(QAccessibleEvent* event)
{
    if (event->object() != listenedTo) return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        told << QStringLiteral("insert %1 \"%2\"").arg(inserted->changePosition()).arg(inserted->textInserted());
        copied.insert(inserted->changePosition(), inserted->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        told << QStringLiteral("remove %1 \"%2\"").arg(removed->changePosition()).arg(removed->textRemoved());
        // Only the length of the removed text counts here. The editor tells removed text as
        // spaces, one for each UTF-16 unit, so comparing it with the copy's own characters would
        // fail.
        copied.remove(removed->changePosition(), removed->textRemoved().size());
        break;
    }
    // An update is a removal and an insertion at the same position in one event, and the two texts
    // may differ in length: replacing 19 units by "xyz" shortens the copy by 16.
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        told << QStringLiteral("update %1 \"%2\" \"%3\"")
                    .arg(updated->changePosition())
                    .arg(updated->textRemoved(), updated->textInserted());
        copied.replace(updated->changePosition(), updated->textRemoved().size(), updated->textInserted());
        break;
    }
    case QAccessible::TextCaretMoved:
        told << QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        toldCaret = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    // A selection that has gone is told with equal ends, such as "selection 2 2". It changes
    // neither the copied text nor the caret, which has its own event.
    case QAccessible::TextSelectionChanged: {
        const auto* selected = static_cast<QAccessibleTextSelectionEvent*>(event);
        told << QStringLiteral("selection %1 %2").arg(selected->selectionStart()).arg(selected->selectionEnd());
        break;
    }
    default:
        break;
    }
}

// Unscoped, so that the data rows can store a value as an int column and the test can compare that
// int with the names directly.
enum Edit { Insert, Delete, Replace };

}  // namespace

// Qt Test calls init() and cleanup() around each row of each test, so every row starts with a new
// window, an empty undo history and freshly queried interfaces. The tests drive the editor by keys
// or through the interfaces and then compare one side with the other.
class MemoAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt turns its bridge on once it has found the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }

    // The order matters: a widget has the focus only in an active window, and a window can be
    // activated only once it is shown. Without the wait for focus, key presses and the focused
    // state would depend on how fast the window system answers.
    void init()
    {
        window = std::make_unique<QWidget>();
        memo = new TMemo(window.get());
        memo->setGeometry(10, 10, 300, 200);
        window->resize(400, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());
        // Qt keeps the interface in its own cache and drops it with the widget, so the test must
        // not delete it. The text and editable interfaces below are other faces of the same object
        // and live just as long.
        accessible = QAccessible::queryAccessibleInterface(memo);
        QVERIFY(accessible);
        text = accessible->textInterface();
        editable = accessible->editableTextInterface();
        QVERIFY(text);
        QVERIFY(editable);
    }

    void cleanup()
    {
        // The handler goes before the window does, so that nothing told while the widgets are
        // destroyed reaches Listen().
        QAccessible::installUpdateHandler(nullptr);
        listenedTo = nullptr;
        told.clear();
        // Deletes the editor too, as a child of the window. The raw pointers below dangle from
        // here until the next init() sets them.
        window.reset();
    }

    void IsAnEditableMultiLineText()
    {
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        const QAccessible::State state = accessible->state();
        QVERIFY(state.editable);
        QVERIFY(state.multiLine);
        QVERIFY(state.selectableText);
        QVERIFY(state.focusable);
        // Holds because init() has waited for the focus.
        QVERIFY(state.focused);
        QVERIFY(!state.readOnly);
        QCOMPARE(accessible->object(), static_cast<QObject*>(memo));
    }

    // Offsets count UTF-16 units of the text shown, lines parted by LF.
    void TextIsTheTextShown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QByteArray() << QString();
        // The bytes are code page 932, two for each Japanese character, while the text shown has
        // one unit for it, and CR LF becomes a single LF: 19 bytes here make 11 units.
        QTest::newRow("Japanese lines, one empty")
            << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\nabc\r\n\r\n\x82\xa0\x82\xa2") << Text("日本語\nabc\n\nあい");
        // Bytes that form no character are shown as U+F700 plus the byte, so 0x80 gives U+F780 and
        // 0xFD gives U+F7FD. The literal is split after \x80 because b is a hexadecimal digit and
        // would be read as part of the escape.
        QTest::newRow("byte marks") << QByteArray("a\x80"
                                                  "b\xfd\r\nc")
                                    << Text("a\uF780b\uF7FD\nc");
        // 1000 units of x, 300 of 日, a line break and "end" make 1304 units. Offsets 999 to 1001
        // in the test lie around the change from one-byte to two-byte characters.
        QTest::newRow("a line longer than a piece") << QByteArray(1000, 'x') + QByteArray("\x93\xfa").repeated(300) + "\r\nend"
                                                    << QString(1000, u'x') + Text("日").repeated(300) + Text("\nend");
    }

    void TextIsTheTextShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // Takes shown by reference, so the second call compares with the text as it is after the
        // insertion.
        const auto check = [&] {
            QCOMPARE(text->characterCount(), shown.size());
            QCOMPARE(text->text(0, text->characterCount()), shown);
            QCOMPARE(accessible->text(QAccessible::Value), shown);
            const int size = static_cast<int>(shown.size());
            // The fixed offsets fit every row: an end past the text is skipped, as is the start of
            // -1 that size - 1 gives for the empty text. A start past the end still runs with end
            // equal to size; for 11 units, start 999 and end 11 must give an empty text, as mid()
            // does.
            for (const int start : {0, 1, 3, 5, size / 2, 999, 1000, 1001, size - 1, size}) {
                for (const int end : {start, start + 1, start + 4, start + 1100, size}) {
                    if (start < 0 || end > size) continue;
                    QCOMPARE(text->text(start, end), shown.mid(start, end - start));
                }
            }
        };
        memo->ReplaceText(bytes.toStdString());
        check();
        // No character of code page 932 is outside the BMP: a surrogate pair is typed in.
        const int middle = static_cast<int>(shown.size()) / 2;
        editable->insertText(middle, Text("😀"));
        shown.insert(middle, Text("😀"));
        check();
    }

    void CaretAndSelectionAreTheEditors()
    {
        memo->ReplaceText("\x93\xfa\x96\x7b\r\nabc");  // 日本 LF abc
        QCOMPARE(text->cursorPosition(), 0);
        QTest::keyClicks(memo, QStringLiteral("xy"));
        QCOMPARE(text->cursorPosition(), 2);
        QTest::keyClick(memo, Qt::Key_Down);
        // Where Down lands in the next line depends on the widths of the font's characters, so the
        // editor's own caret is compared here and not a fixed number.
        QCOMPARE(text->cursorPosition(), memo->CaretPosition());
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        // 日本 and the typed xy make four units, the line break one and abc three: 8 is the end of
        // the text.
        QCOMPARE(text->cursorPosition(), 8);

        // Offset 5 is the start of the second line, just after the break at 4, so the Z typed next
        // must come before abc.
        text->setCursorPosition(5);
        QCOMPARE(memo->CaretPosition(), 5);
        QCOMPARE(text->selectionCount(), 0);
        QTest::keyClicks(memo, QStringLiteral("Z"));
        QCOMPARE(memo->toPlainText(), Text("xy日本\nZabc"));

        // Over a surrogate pair the caret moves by both its units.
        editable->insertText(1, Text("😀"));
        text->setCursorPosition(1);
        QTest::keyClick(memo, Qt::Key_Right);
        QCOMPARE(text->cursorPosition(), 3);

        int start = -1;
        int end = -1;
        // The second argument becomes the anchor and the third the caret, so a selection can run
        // backwards. With the pair at 1 and 2 and y at 3, units 1 to 4 are 😀y. selection() gives
        // the ends in ascending order whichever way it runs, and cursorPosition() tells which of
        // them is the caret.
        text->setSelection(0, 4, 1);
        QCOMPARE(memo->AnchorPosition(), 4);
        QCOMPARE(memo->CaretPosition(), 1);
        QCOMPARE(memo->SelectedText(), Text("😀y"));
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(Unit(start, end), Unit(1, 4));
        QCOMPARE(text->cursorPosition(), 1);

        // Moves the caret from 1 to 0 while the anchor stays at 4, which shows that the keyboard
        // extends a selection made through the interface.
        QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
        text->selection(0, &start, &end);
        QCOMPARE(Unit(start, end), Unit(0, 4));

        text->addSelection(5, 7);  // one selection only: it takes the place of the other
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(Unit(start, end), Unit(5, 7));

        // The selection goes but the caret stays at its end, 7. Asked for a selection when there
        // is none, the interface gives 0 and 0.
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(text->cursorPosition(), 7);
        text->selection(0, &start, &end);
        QCOMPARE(Unit(start, end), Unit(0, 0));
    }

    // Each edit through the interface is one step of the editor's undo history, apart from the
    // typing before it.
    void EditsAreOneUndoStepEach_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("edited");
        // The text is 日本語 LF abc LF xyz, and k typed at its end.
        QTest::newRow("insert a surrogate pair") << int(Insert) << 1 << 1 << Text("😀") << Text("日😀本語\nabc\nxyzk");
        // Goes in between a and b. Both LF and CR LF in the inserted text become one line break.
        QTest::newRow("insert lines") << int(Insert) << 5 << 5 << Text("1\n2\r\n") << Text("日本語\na1\n2\nbc\nxyzk");
        QTest::newRow("delete across a line break") << int(Delete) << 2 << 5 << QString() << Text("日本bc\nxyzk");
        // The ends may come in either order: 12 and 9 remove units 9 to 11, yzk, just as 9 and 12
        // would.
        QTest::newRow("delete from the end backwards") << int(Delete) << 12 << 9 << QString() << Text("日本語\nabc\nx");
        QTest::newRow("replace a line with two") << int(Replace) << 4 << 7 << Text("p\nq") << Text("日本語\np\nq\nxyzk");
        QTest::newRow("replace everything") << int(Replace) << 0 << 12 << Text("新") << Text("新");
    }

    void EditsAreOneUndoStepEach()
    {
        QFETCH(int, edit);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, units);
        QFETCH(QString, edited);
        memo->ReplaceText("\x93\xfa\x96\x7b\x8c\xea\r\nabc\r\nxyz");
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        // The typed k makes an undo step just before the edit. If the edit were merged into it,
        // the first undo would take the k away as well and the text would differ from before.
        QTest::keyClicks(memo, QStringLiteral("k"));
        const QString before = memo->toPlainText();
        // Insertions leave the row's end unused, and deletions its units.
        if (edit == Insert) editable->insertText(start, units);
        if (edit == Delete) editable->deleteText(start, end);
        if (edit == Replace) editable->replaceText(start, end, units);
        QCOMPARE(memo->toPlainText(), edited);
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), before);
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(memo->toPlainText(), edited);
    }

    // A line is a row as shown and a paragraph a line of the text, each with the line break
    // that ends it; words and sentences are QTextBoundaryFinder's.
    void TextUnitsAroundAnOffset_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<int>("side");  // the unit before the one at the offset, it, or the one after
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("found");
        // A start of -1 says that there is no such unit, and then both ends must be -1. That
        // differs from an empty unit at a real place, such as the character at the end of the
        // text, which starts and ends at 20.
        QTest::addColumn<int>("start");

        const QString text = Text("One two. Three\n\nfour");  // lines start at 0, 15, 16
        // The rows give no end, as the test works it out from the start and the length of the text
        // found.
        const auto row = [&](const char* name, int side, QAccessible::TextBoundaryType boundary, int offset, const char* found, int start) {
            QTest::newRow(name) << text << side << int(boundary) << offset << Text(found) << start;
        };
        row("character at the start", 0, QAccessible::CharBoundary, 0, "O", 0);
        row("character at a line end is the line break", 0, QAccessible::CharBoundary, 14, "\n", 14);
        row("no character at the end", 0, QAccessible::CharBoundary, 20, "", 20);
        row("character before", -1, QAccessible::CharBoundary, 1, "O", 0);
        row("character after", 1, QAccessible::CharBoundary, 0, "n", 1);
        row("word inside it", 0, QAccessible::WordBoundary, 5, "two", 4);
        row("word at a line start", 0, QAccessible::WordBoundary, 16, "four", 16);
        row("word before: the space", -1, QAccessible::WordBoundary, 5, " ", 3);
        // "two" ends at 7, and the next unit runs over the full stop and the space up to "Three"
        // at 9.
        row("word after: up to the next word", 1, QAccessible::WordBoundary, 5, ". ", 7);
        row("sentence", 0, QAccessible::SentenceBoundary, 10, "Three\n", 9);
        row("sentence before", -1, QAccessible::SentenceBoundary, 10, "One two. ", 0);
        row("line with its line break", 0, QAccessible::LineBoundary, 5, "One two. Three\n", 0);
        row("line at its line break", 0, QAccessible::LineBoundary, 14, "One two. Three\n", 0);
        row("empty line", 0, QAccessible::LineBoundary, 15, "\n", 15);
        // Offset 20 is past the last character, yet it belongs to the last line, since the caret
        // can stand there.
        row("last line", 0, QAccessible::LineBoundary, 20, "four", 16);
        row("line before", -1, QAccessible::LineBoundary, 17, "\n", 15);
        row("line after", 1, QAccessible::LineBoundary, 3, "\n", 15);
        row("no line after the last", 1, QAccessible::LineBoundary, 17, "", -1);
        row("no line before the first", -1, QAccessible::LineBoundary, 3, "", -1);
        row("paragraph", 0, QAccessible::ParagraphBoundary, 3, "One two. Three\n", 0);
        row("paragraph after", 1, QAccessible::ParagraphBoundary, 15, "four", 16);
        row("the whole text", 0, QAccessible::NoBoundary, 3, "One two. Three\n\nfour", 0);
        row("the text's length for -1", 0, QAccessible::LineBoundary, -1, "four", 16);
        // The pair takes offsets 1 and 2, so b is at 3 and not at 2.
        QTest::newRow("a surrogate pair is one character") << Text("a😀b") << 0 << int(QAccessible::CharBoundary) << 1 << Text("😀") << 1;
        QTest::newRow("after a surrogate pair") << Text("a😀b") << 1 << int(QAccessible::CharBoundary) << 1 << Text("b") << 3;
        QTest::newRow("Japanese word") << Text("日本語 カナ") << 0 << int(QAccessible::WordBoundary) << 5 << Text("カナ") << 4;
    }

    void TextUnitsAroundAnOffset()
    {
        QFETCH(QString, units);
        QFETCH(int, side);
        QFETCH(int, boundary);
        const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
        QFETCH(int, offset);
        QFETCH(QString, found);
        QFETCH(int, start);
        // Takes the text as UTF-16, so it can hold the surrogate pairs that ReplaceText(), which
        // takes code page 932 bytes, cannot be given.
        memo->insertPlainText(units);
        // Both start at 0, so the -1 expected where there is no unit can only come from the call.
        int foundStart = 0;
        int foundEnd = 0;
        const QString unit = side < 0 ? text->textBeforeOffset(offset, type, &foundStart, &foundEnd)
            : side > 0                ? text->textAfterOffset(offset, type, &foundStart, &foundEnd)
                                      : text->textAtOffset(offset, type, &foundStart, &foundEnd);
        QCOMPARE(unit, found);
        QCOMPARE(Unit(foundStart, foundEnd), start < 0 ? Unit(-1, -1) : Unit(start, start + found.size()));
    }

    // A long line wraps: going from row to row gives the line back, each row lower than the last.
    void LinesAreTheRowsShown()
    {
        QString line;
        // 40 words make 270 units, ten words of 6 and thirty of 7, far more than fit in one row of
        // an editor 300 pixels wide.
        for (int word = 0; word < 40; ++word) line += QStringLiteral("word%1 ").arg(word);
        memo->insertPlainText(line + QStringLiteral("\nnext"));
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(3, QAccessible::ParagraphBoundary, &start, &end), line + u'\n');

        QString joined;
        int rows = 0;
        int lastTop = -1;
        // start is passed by value as the offset to go on from and by address for the start of the
        // row found. The loop ends when that row is "next", which starts at 271, or when no row is
        // left and start is -1.
        for (QString row = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end); start >= 0 && start < line.size();
             row = text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end)) {
            joined += row;
            ++rows;
            const QRect box = text->characterRect(start);
            if (box.isEmpty()) break;  // the rest is out of view
            QVERIFY2(box.top() > lastTop, qPrintable(row));
            lastTop = box.top();
        }
        QVERIFY(rows > 3);
        // When all rows were in view, the last of them brought the line break and joined has 271
        // units. When the loop stopped early, what was joined must still be the beginning of the
        // line, with no units lost or doubled between rows.
        if (joined.size() < line.size() + 1) {
            QVERIFY(line.startsWith(joined));
        } else {
            QCOMPARE(joined, line + u'\n');
        }
    }

    // Boxes of characters in view are on screen and lead back to their offsets; text out of view
    // has none until scrolled to, which leaves the caret where it is.
    void CharacterBoxesAndPoints()
    {
        QString lines;
        for (int line = 0; line < 100; ++line) lines += QStringLiteral("line %1 日本\n").arg(line);
        memo->insertPlainText(lines);
        // The insertion left the caret at the end of the 100 lines; moving it to 0 brings the
        // first line back into view.
        text->setCursorPosition(0);
        // The interface gives boxes and takes points in screen coordinates, so the viewport is
        // mapped to the screen as well.
        const QRect view(memo->viewport()->mapToGlobal(QPoint(0, 0)), memo->viewport()->size());
        QRect last;
        for (int offset = 0; offset < 9; ++offset) {
            const QRect box = text->characterRect(offset);
            QVERIFY2(!box.isEmpty() && view.contains(box), qPrintable(QString::number(offset)));
            QCOMPARE(text->offsetAtPoint(box.center()), offset);
            if (offset > 0) QVERIFY(box.left() >= last.right());
            last = box;
        }
        QCOMPARE(text->offsetAtPoint(view.topLeft() - QPoint(5, 5)), -1);

        const int far = static_cast<int>(lines.indexOf(QStringLiteral("line 90 ")));
        QVERIFY(text->characterRect(far).isEmpty());
        text->scrollToSubstring(far, far + 7);
        const QRect box = text->characterRect(far);
        QVERIFY(!box.isEmpty() && view.contains(box));
        QVERIFY(view.contains(text->characterRect(far + 6)));
        QCOMPARE(text->offsetAtPoint(box.center()), far);
        QCOMPARE(text->cursorPosition(), 0);
        QVERIFY(text->characterRect(0).isEmpty());
    }

    // Tools are told where the text changed, then where the caret and the selection are; not
    // of scrolling alone.
    void ToolsAreToldOfChanges()
    {
        // Twenty empty lines, more than the view can show, give the scroll bar room to move later.
        // This is set before the handler is installed, so it is not told.
        memo->ReplaceText("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
        listenedTo = memo;
        QAccessible::installUpdateHandler(&Listen);
        // Returns what was told before the action returned, so the expected lists also require
        // that events come within the call and not later from the event loop.
        const auto toldAfter = [](const auto& action) {
            told.clear();
            action();
            return told;
        };
        QCOMPARE(toldAfter([&] { QTest::keyClicks(memo, QStringLiteral("ab")); }),
            QStringList({"insert 0 \"a\"", "caret 1", "insert 1 \"b\"", "caret 2"}));
        QCOMPARE(toldAfter([&] { QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier); }), QStringList({"caret 1", "selection 1 2"}));
        // Typing over the selected b is one update, not a removal and an insertion. The lone space
        // is the b: removed text is told by its length only. The selection event follows because a
        // selection has gone; plain typing above has none.
        QCOMPARE(toldAfter([&] { QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, Text("日"), Qt::NoModifier); }),
            QStringList({"update 1 \" \" \"日\"", "caret 2", "selection 2 2"}));
        QCOMPARE(toldAfter([&] { QTest::keyClick(memo, Qt::Key_Backspace); }), QStringList({"remove 1 \" \"", "caret 1"}));
        QCOMPARE(toldAfter([&] { QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier); }), QStringList({"insert 1 \"日\"", "caret 2"}));
        QCOMPARE(toldAfter([&] { QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier); }), QStringList({"caret 1", "selection 1 2"}));
        QCOMPARE(
            toldAfter([&] { QTest::keyClick(memo, Qt::Key_Return); }), QStringList({"update 1 \" \" \"\n\"", "caret 2", "selection 2 2"}));
        // Scrolling moves neither text nor caret, so the list must be empty.
        QCOMPARE(toldAfter([&] { memo->verticalScrollBar()->setValue(5); }), QStringList());
        QCOMPARE(toldAfter([&] { editable->deleteText(0, 3); }), QStringList({"remove 0 \"   \"", "caret 0"}));
        // The text had 20 breaks and the two units typed, and the deletion took 3, which leaves 19
        // units to be told as removed. The caret is told even though it was at 0 already.
        QCOMPARE(toldAfter([&] { memo->ReplaceText("xyz"); }), QStringList({"update 0 \"" + QString(19, u' ') + "\" \"xyz\"", "caret 0"}));
    }

    // What an edit changed is worked out when it is told, so an edit made before any tool listened
    // is told when it is undone and done again.
    void EditsBeforeAToolListenedAreToldWhenUndone()
    {
        memo->ReplaceText("abc");
        QAccessible::setActive(false);
        // The two letters are typed while accessibility is off, and go into one undo step: the
        // undo below is told as a single removal of two units, the redo as a single insertion of
        // "xy".
        QTest::keyClicks(memo, QStringLiteral("xy"));
        QAccessible::setActive(true);
        listenedTo = memo;
        QAccessible::installUpdateHandler(&Listen);
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(told, QStringList({"remove 0 \"  \"", "caret 0"}));
        told.clear();
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(told, QStringList({"insert 0 \"xy\"", "caret 2"}));
    }

    // Random keys, undo, redo, edits through the interface and whole new texts: a tool that keeps
    // a copy of the text by what it is told has the editor's text and caret after each of them.
    void ToldChangesKeepACopyOfTheText()
    {
        // The fixed seed, with a plain remainder in pick(), gives the same steps in each run, so a
        // failing step can be reached again. pick() returns 0 to count - 1 and needs a count above
        // zero.
        std::mt19937 random(17);
        const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        // Covers what can upset the counting of units: a surrogate pair, a byte mark, and breaks
        // both alone and inside a text.
        const QStringList units = {Text("a"), Text(" "), Text("日本"), Text("😀"), Text("\uF781"), Text("\n"), Text("x\ny"), Text("ｶﾅ")};
        const auto someUnits = [&] { return units[pick(static_cast<int>(units.size()))]; };
        struct KeyPress {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        const KeyPress keys[] = {
            {Qt::Key_Backspace, Qt::NoModifier},
            {Qt::Key_Delete, Qt::NoModifier},
            {Qt::Key_Backspace, Qt::ControlModifier},
            {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_Left, Qt::ShiftModifier},
            {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_Up, Qt::NoModifier},
            {Qt::Key_Down, Qt::ShiftModifier},
            {Qt::Key_Home, Qt::NoModifier},
            {Qt::Key_End, Qt::ControlModifier},
            {Qt::Key_Z, Qt::ControlModifier},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        };

        memo->ReplaceText("\x93\xfa\x96\x7b\r\nabc\r\n");
        // The copy and the caret must match the editor before the first event, as events tell only
        // differences and the text set above was not heard.
        copied = memo->toPlainText();
        toldCaret = memo->CaretPosition();
        listenedTo = memo;
        QAccessible::installUpdateHandler(&Listen);
        for (int step = 0; step < 600; ++step) {
            const int length = static_cast<int>(memo->toPlainText().size());
            // Both offsets can be anything from 0 to the length, in either order and also inside a
            // surrogate pair, so replacements and selections run backwards at times too.
            const int at = pick(length + 1);
            const int to = pick(length + 1);
            // Typing and key presses come up in a quarter of the steps each, the others in an
            // eighth each.
            switch (pick(8)) {
            case 0:
            case 1:
                QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, someUnits(), Qt::NoModifier);
                break;
            case 2:
            case 3: {
                const KeyPress& press = keys[pick(std::size(keys))];
                QTest::keyClick(memo, press.key, press.modifiers);
                break;
            }
            case 4:
                // Half of the replacements have an empty text and so are deletions.
                editable->replaceText(at, to, pick(2) ? someUnits() : QString());
                break;
            case 5:
                editable->insertText(at, someUnits() + someUnits());
                break;
            case 6:
                text->setSelection(0, at, to);
                break;
            case 7:
                // One in ten of these steps, about one in eighty of all, so that the text and its
                // undo history have time to grow between whole new texts.
                if (pick(10) == 0) {
                    // A new text, at times with a line longer than a piece.
                    std::string bytes = pick(2) ? std::string("ab\r\n\x82\xa0") : std::string(1500, 'q') + "\r\n";
                    memo->ReplaceText(std::move(bytes));
                } else {
                    memo->insertPlainText(someUnits());
                }
                break;
            }
            // Compared after every step, so the test stops at the first one whose events do not
            // lead to the editor's text.
            QCOMPARE(copied, memo->toPlainText());
            QCOMPARE(toldCaret, memo->CaretPosition());
        }
    }

private:
    // Owns the editor, which is its child; the pointers below own nothing and are valid only
    // between init() and cleanup().
    std::unique_ptr<QWidget> window;
    TMemo* memo = nullptr;
    QAccessibleInterface* accessible = nullptr;
    QAccessibleTextInterface* text = nullptr;
    QAccessibleEditableTextInterface* editable = nullptr;
};

// The application object must exist before any widget, and the widgets are made in init().
// Declared first, it also outlives the test object. The exit code is what qExec() returns, zero
// when all tests pass.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    MemoAccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "memo_accessibility_test.moc"
