/*
 * Drives a TextMemo with simulated key presses and checks the text and selection they leave, row
 * by row from data tables. QTest calls initTestCase once, then init and cleanup around each row,
 * so a row starts with new widgets in an active window. Positions count UTF-16 units, with one for
 * the LF between lines. Moves go through CheckMove, which can repeat the keys on a QPlainTextEdit
 * and expect the same answer; edits are checked against the shown text, the caret and, where the
 * text can be encoded, the stored bytes.
 */
#include "app/application.h"
#include "platform/components/text_memo.h"
#include "platform/cp932_codec.h"
#include "support/modal_script.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <memory>
#include <optional>

namespace {

// Qt's text controls leave this much room between the frame and the text.
constexpr int Margin = 4;
// The view is this many ASCII characters wide and this many rows high, and half a row more.
constexpr int Columns = 20;
constexpr int Rows = 10;

// The DAT bytes of a text whose lines are parted by LF; none where Shift_JIS lacks a character.
std::optional<std::string> Bytes(const QString& text)
{
    std::string bytes;
    // A result that tests true means a character could not be encoded, so the bytes gathered up to
    // then are dropped.
    if (EncodeCp932(text.toStdU16String(), bytes)) return std::nullopt;
    return bytes;
}

// A byte shown as a mark has a character of its own, found by adding the byte to FirstByteMark, so
// it takes one position in the text.
QString ByteMark(unsigned char byte) { return QString(QChar(FirstByteMark + byte)); }

// Key presses as a table row holds them.
QTestEventList Keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys)
{
    QTestEventList events;
    for (const auto& [key, modifiers] : keys) events.addKeyClick(key, modifiers);
    return events;
}

QTestEventList Typed(const QString& text)
{
    QTestEventList events;
    // Each character becomes a key click of its own, so "ab" reaches the editor as two separate
    // insertions.
    events.addKeyClicks(text);
    return events;
}

// A table of keys pressed from a place in a text, and the selection they leave.
void AddMoveColumns()
{
    // Each row must give its values in this order and with these types, and CheckMove fetches them
    // by the same names.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
}

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

}  // namespace

// The editor in a window of its own, a fixed size in a font whose ASCII characters are all one
// width, so that rows and places can be told in characters. A line edit after it takes the focus
// that Tab moves on.
class TextMemoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(16);
        // Qt quietly puts another font in place of a missing one, and the widths below would then
        // be wrong.
        QCOMPARE(QFontInfo(font).family(), Text("IPAGothic"));
        const QFontMetrics metrics(font);
        charWidth = metrics.horizontalAdvance(u'x');
        // A narrow and a wide letter together must take two widths, and the Japanese character
        // after them two by itself; the rows that move down between lines count on this to find
        // the same column.
        QCOMPARE(metrics.horizontalAdvance(Text("iW")), 2 * charWidth);
        QCOMPARE(metrics.horizontalAdvance(Text("日")), 2 * charWidth);
    }

    void init()
    {
        // The window owns the three widgets made below, so replacing or resetting it deletes them
        // too, and the raw pointers are good only from here to cleanup.
        window = std::make_unique<QWidget>();
        memo = new TextMemo(window.get());
        next = new QLineEdit(window.get());
        plain = new QPlainTextEdit(window.get());
        // This keeps the control out of the Tab order, so that Tab from the memo reaches the line
        // edit. Simulated keys are sent to it directly and need no focus.
        plain->setFocusPolicy(Qt::NoFocus);
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(16);
        for (QAbstractScrollArea* editor : {static_cast<QAbstractScrollArea*>(memo), static_cast<QAbstractScrollArea*>(plain)}) {
            editor->setFont(font);
            // With both bars fixed in place, the viewport keeps its size whatever text is loaded.
            editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        window->resize(600, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        rowHeight = QFontMetrics(font).height();
        // If charWidth is 8, the width is 8 + 160 + 4 = 172 pixels: both margins, 20 columns and
        // half a column.
        const QSize viewport(2 * Margin + Columns * charWidth + charWidth / 2, 2 * Margin + Rows * rowHeight + rowHeight / 2);
        // The frame and scroll bars take an amount that depends on the style, so the outer size is
        // corrected by the difference between the wanted and the present viewport.
        memo->resize(memo->size() + viewport - memo->viewport()->size());
        QCOMPARE(memo->viewport()->size(), viewport);
        // The same outer size must give the same viewport, or the two controls could not be
        // compared.
        plain->setGeometry(QRect(QPoint(memo->width() + 20, 0), memo->size()));
        QCOMPARE(plain->viewport()->size(), viewport);
        next->move(0, memo->height() + 10);
        window->activateWindow();
        // Focus takes effect only in an active window, so this wait comes before the memo's
        // hasFocus check.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        memo->setFocus();
        QVERIFY(memo->hasFocus());
    }

    void cleanup() { window.reset(); }

    // Moves ------------------------------------------------------------------------------------

    void KeysMoveTheCaretAndShiftSelects_data()
    {
        AddMoveColumns();

        // The line ends are at 13, 23, 24 and 28; the third line is empty, so its start and end
        // are both 24.
        const QString lines = Text("one two three\nfour five\n\nsix");  // lines start at 0, 14, 24, 25
        QTest::newRow("right") << lines << 0 << Keys({{Qt::Key_Right, None}}) << 1 << 1;
        QTest::newRow("right at a line end goes to the next line") << lines << 13 << Keys({{Qt::Key_Right, None}}) << 14 << 14;
        QTest::newRow("right at the end stays") << lines << 28 << Keys({{Qt::Key_Right, None}}) << 28 << 28;
        QTest::newRow("left at a line start goes to the line end before") << lines << 14 << Keys({{Qt::Key_Left, None}}) << 13 << 13;
        QTest::newRow("left at the start stays") << lines << 0 << Keys({{Qt::Key_Left, None}}) << 0 << 0;
        QTest::newRow("shift right selects") << lines << 2 << Keys({{Qt::Key_Right, Shift}, {Qt::Key_Right, Shift}}) << 2 << 4;
        // The selection runs from 2 to 4, and a plain Right drops it at 4 without going on to 5.
        QTest::newRow("right ends a selection at its end") << lines << 2 << Keys({{Qt::Key_Right, Shift}, {Qt::Key_Right, Shift}, {Qt::Key_Right, None}}) << 4 << 4;
        QTest::newRow("left ends a selection at its start") << lines << 2 << Keys({{Qt::Key_Right, Shift}, {Qt::Key_Right, Shift}, {Qt::Key_Left, None}}) << 2 << 2;
        // Here the anchor is 4 and the caret 3; ending at 3 shows that the lower end counts, not
        // the anchor, and that the caret does not go on to 2.
        QTest::newRow("left ends a selection made leftwards at its start") << lines << 4 << Keys({{Qt::Key_Left, Shift}, {Qt::Key_Left, None}}) << 3 << 3;
        QTest::newRow("shift left over a line break") << lines << 15 << Keys({{Qt::Key_Left, Shift}, {Qt::Key_Left, Shift}}) << 15 << 13;
        QTest::newRow("down keeps the column") << lines << 2 << Keys({{Qt::Key_Down, None}}) << 16 << 16;
        QTest::newRow("down to a shorter line goes to its end") << lines << 12 << Keys({{Qt::Key_Down, None}}) << 23 << 23;
        // The caret passes 23, 24 and 28, then 24 and 23, and returns to 12: the column aimed at
        // outlasts the shorter lines between.
        QTest::newRow("down and up come back to the column aimed at")
            << lines << 12 << Keys({{Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_Up, None}, {Qt::Key_Up, None}, {Qt::Key_Up, None}}) << 12 << 12;
        QTest::newRow("down on the last line stays") << lines << 26 << Keys({{Qt::Key_Down, None}}) << 26 << 26;
        QTest::newRow("up on the first line stays") << lines << 5 << Keys({{Qt::Key_Up, None}}) << 5 << 5;
        QTest::newRow("shift down selects") << lines << 1 << Keys({{Qt::Key_Down, Shift}}) << 1 << 15;
        QTest::newRow("shift up selects") << lines << 16 << Keys({{Qt::Key_Up, Shift}}) << 16 << 2;
        QTest::newRow("end") << lines << 5 << Keys({{Qt::Key_End, None}}) << 13 << 13;
        QTest::newRow("home") << lines << 18 << Keys({{Qt::Key_Home, None}}) << 14 << 14;
        QTest::newRow("shift end") << lines << 5 << Keys({{Qt::Key_End, Shift}}) << 5 << 13;
        QTest::newRow("shift home") << lines << 18 << Keys({{Qt::Key_Home, Shift}}) << 18 << 14;
        QTest::newRow("ctrl end") << lines << 5 << Keys({{Qt::Key_End, Ctrl}}) << 28 << 28;
        QTest::newRow("ctrl home") << lines << 18 << Keys({{Qt::Key_Home, Ctrl}}) << 0 << 0;
        QTest::newRow("ctrl shift end") << lines << 5 << Keys({{Qt::Key_End, CtrlShift}}) << 5 << 28;
        QTest::newRow("ctrl shift home") << lines << 18 << Keys({{Qt::Key_Home, CtrlShift}}) << 18 << 0;
        QTest::newRow("ctrl right to the next word") << lines << 0 << Keys({{Qt::Key_Right, Ctrl}}) << 4 << 4;
        QTest::newRow("ctrl right from within a word") << lines << 5 << Keys({{Qt::Key_Right, Ctrl}}) << 8 << 8;
        // No word follows in this line, so the move stops at the line end, 13, and does not cross
        // to 14.
        QTest::newRow("ctrl right in the last word goes to the line end") << lines << 9 << Keys({{Qt::Key_Right, Ctrl}}) << 13 << 13;
        QTest::newRow("ctrl right at a line end goes to the next line") << lines << 13 << Keys({{Qt::Key_Right, Ctrl}}) << 14 << 14;
        QTest::newRow("ctrl left to the word start") << lines << 6 << Keys({{Qt::Key_Left, Ctrl}}) << 4 << 4;
        QTest::newRow("ctrl left at a word start to the one before") << lines << 8 << Keys({{Qt::Key_Left, Ctrl}}) << 4 << 4;
        QTest::newRow("ctrl left at a line start goes to the line end before") << lines << 14 << Keys({{Qt::Key_Left, Ctrl}}) << 13 << 13;
        QTest::newRow("ctrl shift right selects words") << lines << 0 << Keys({{Qt::Key_Right, CtrlShift}, {Qt::Key_Right, CtrlShift}}) << 0 << 8;
        // The first press goes from 13 to 8, the start of "three", and the second to 4, the start
        // of "two".
        QTest::newRow("ctrl shift left selects words") << lines << 13 << Keys({{Qt::Key_Left, CtrlShift}, {Qt::Key_Left, CtrlShift}}) << 13 << 4;

        const QString japanese = Text("日本語の文\nかな");  // the second line starts at 6
        QTest::newRow("right over a wide character") << japanese << 0 << Keys({{Qt::Key_Right, None}}) << 1 << 1;
        // Both lines are made of double-width characters, so one character in on the first line,
        // at 1, lies above 7.
        QTest::newRow("down under wide characters") << japanese << 1 << Keys({{Qt::Key_Down, None}}) << 7 << 7;
        const QString pair = Text("a😀b\nxyzw");  // a surrogate pair at 1; the second line starts at 5
        // The pair fills units 1 and 2, so a move over it goes from 1 to 3 and must not stop at 2.
        QTest::newRow("right over a surrogate pair") << pair << 1 << Keys({{Qt::Key_Right, None}}) << 3 << 3;
        QTest::newRow("left over a surrogate pair") << pair << 3 << Keys({{Qt::Key_Left, None}}) << 1 << 1;
        QTest::newRow("shift right selects a surrogate pair whole") << pair << 1 << Keys({{Qt::Key_Right, Shift}}) << 1 << 3;
    }

    void KeysMoveTheCaretAndShiftSelects() { CheckMove(true); }

    // Qt's own control moves a page by the view's height, which takes in the half row at the bottom.
    void PageKeysMoveByTheRowsInView_data()
    {
        AddMoveColumns();

        QString pages;  // line k starts at 7k up to line 10, at 70 + 8(k - 10) after
        for (int line = 0; line < 40; ++line) pages += QStringLiteral("line %1\n").arg(line);
        QTest::newRow("page down moves a page of rows") << pages << 2 << Keys({{Qt::Key_PageDown, None}}) << 72 << 72;
        QTest::newRow("page down twice") << pages << 2 << Keys({{Qt::Key_PageDown, None}, {Qt::Key_PageDown, None}}) << 152 << 152;
        QTest::newRow("page up") << pages << 192 << Keys({{Qt::Key_PageUp, None}}) << 112 << 112;
        QTest::newRow("shift page down selects") << pages << 2 << Keys({{Qt::Key_PageDown, Shift}}) << 2 << 72;
        QTest::newRow("shift page up selects") << pages << 192 << Keys({{Qt::Key_PageUp, Shift}}) << 192 << 112;
    }

    // The comparison with Qt's control is left out, since its page is a different distance.
    void PageKeysMoveByTheRowsInView() { CheckMove(false); }

    // Editing ----------------------------------------------------------------------------------

    void KeysEditTheText_data()
    {
        // The columns anchor and start are the two ends of the selection before the keys, with the
        // caret at start; the column caret is where both ends must be afterwards.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("start");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<int>("caret");

        const QString text = Text("one two\nthree");
        QTest::newRow("typing") << text << 3 << 3 << Typed(Text("ab")) << Text("oneab two\nthree") << 5;
        QTest::newRow("typing over a selection") << text << 1 << 6 << Typed(Text("X")) << Text("oXo\nthree") << 2;
        // The selection is made backwards, from 10 to 2, and takes in the LF at 7. "on" and "ree"
        // remain around the X, and the caret follows it at 3.
        QTest::newRow("typing over a selection across lines") << text << 10 << 2 << Typed(Text("X")) << Text("onXree") << 3;
        QTest::newRow("enter starts a line") << text << 3 << 3 << Keys({{Qt::Key_Return, None}}) << Text("one\n two\nthree") << 4;
        // The keypad's Enter arrives with a modifier of its own, which must not stop it from
        // breaking the line.
        QTest::newRow("enter on the keypad") << text << 7 << 7 << Keys({{Qt::Key_Enter, Qt::KeypadModifier}}) << Text("one two\n\nthree") << 8;
        QTest::newRow("enter over a selection") << text << 2 << 5 << Keys({{Qt::Key_Return, None}}) << Text("on\nwo\nthree") << 3;
        QTest::newRow("backspace") << text << 2 << 2 << Keys({{Qt::Key_Backspace, None}}) << Text("oe two\nthree") << 1;
        QTest::newRow("backspace at a line start joins the lines") << text << 8 << 8 << Keys({{Qt::Key_Backspace, None}}) << Text("one twothree") << 7;
        QTest::newRow("backspace at the start does nothing") << text << 0 << 0 << Keys({{Qt::Key_Backspace, None}}) << text << 0;
        QTest::newRow("backspace deletes a selection") << text << 1 << 9 << Keys({{Qt::Key_Backspace, None}}) << Text("ohree") << 1;
        QTest::newRow("delete") << text << 2 << 2 << Keys({{Qt::Key_Delete, None}}) << Text("on two\nthree") << 2;
        QTest::newRow("delete at a line end joins the lines") << text << 7 << 7 << Keys({{Qt::Key_Delete, None}}) << Text("one twothree") << 7;
        QTest::newRow("delete at the end does nothing") << text << 13 << 13 << Keys({{Qt::Key_Delete, None}}) << text << 13;
        QTest::newRow("delete deletes a selection") << text << 9 << 1 << Keys({{Qt::Key_Delete, None}}) << Text("ohree") << 1;
        QTest::newRow("ctrl backspace deletes the word before") << text << 7 << 7 << Keys({{Qt::Key_Backspace, Ctrl}}) << Text("one \nthree") << 4;
        // Only the part of the word before the caret goes: units 4 and 5, "tw", leaving the "o"
        // that was at 6.
        QTest::newRow("ctrl backspace within a word") << text << 6 << 6 << Keys({{Qt::Key_Backspace, Ctrl}}) << Text("one o\nthree") << 4;
        QTest::newRow("ctrl backspace at a line start joins the lines") << text << 8 << 8 << Keys({{Qt::Key_Backspace, Ctrl}}) << Text("one twothree") << 7;
        // The space after the word goes with it, so units 0 to 3 are removed and "two" comes to
        // the start.
        QTest::newRow("ctrl delete deletes to the next word") << text << 0 << 0 << Keys({{Qt::Key_Delete, Ctrl}}) << Text("two\nthree") << 0;
        // Units 5 and 6 go, and the LF at 7 stays; joining the lines takes a separate press at the
        // line end.
        QTest::newRow("ctrl delete in the last word deletes to the line end") << text << 5 << 5 << Keys({{Qt::Key_Delete, Ctrl}}) << Text("one t\nthree") << 5;

        const QString pair = Text("a😀b");
        // One press removes both units, taking the caret from 3 to 1; half a pair must not remain.
        QTest::newRow("backspace deletes a surrogate pair") << pair << 3 << 3 << Keys({{Qt::Key_Backspace, None}}) << Text("ab") << 1;
        QTest::newRow("delete deletes a surrogate pair") << pair << 1 << 1 << Keys({{Qt::Key_Delete, None}}) << Text("ab") << 1;
        // The marks stand at 1, 2 and 6, and the text ends at 7. Neighbouring marks are separate
        // characters, so a key removes one and leaves the other.
        const QString marks = Text("a") + ByteMark(0x80) + ByteMark(0xFD) + Text("b\nc") + ByteMark(0x81);  // a lone lead byte at the end
        QTest::newRow("backspace deletes one byte mark") << marks << 3 << 3 << Keys({{Qt::Key_Backspace, None}}) << Text("a") + ByteMark(0x80) + Text("b\nc") + ByteMark(0x81) << 2;
        QTest::newRow("delete deletes one byte mark") << marks << 1 << 1 << Keys({{Qt::Key_Delete, None}}) << Text("a") + ByteMark(0xFD) + Text("b\nc") + ByteMark(0x81) << 1;
        QTest::newRow("backspace deletes a lead byte's mark") << marks << 7 << 7 << Keys({{Qt::Key_Backspace, None}}) << Text("a") + ByteMark(0x80) + ByteMark(0xFD) + Text("b\nc") << 6;
        // Neither the text nor the caret may change, even though three keys are pressed.
        QTest::newRow("control characters are not typed") << Text("ab") << 1 << 1 << Keys({{Qt::Key_Escape, None}, {Qt::Key_Q, Ctrl}, {Qt::Key_Q, CtrlShift}}) << Text("ab") << 1;
    }

    void KeysEditTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, start);
        QFETCH(QTestEventList, keys);
        QFETCH(QString, edited);
        QFETCH(int, caret);

        Load(text);
        memo->SetSelection(anchor, start);
        keys.simulate(memo);
        QCOMPARE(memo->toPlainText(), edited);
        QCOMPARE(memo->CaretPosition(), caret);
        // With the caret and anchor equal, no selection is left after an edit, even where one was
        // typed over.
        QCOMPARE(memo->AnchorPosition(), caret);
        // This checks the stored bytes as well as the shown text. It also runs where only the
        // starting text could not be encoded, as when deleting the emoji leaves "ab".
        if (const auto bytes = Bytes(edited)) QCOMPARE(memo->Text(), *bytes);
    }

private:
    // Runs the current row of a move table. With likeQt true, the expected positions must also
    // hold for Qt's control, which guards against a mistake in the table itself.
    void CheckMove(bool likeQt)
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QTestEventList, keys);
        QFETCH(int, anchor);
        QFETCH(int, caret);

        Load(text);
        memo->SetSelection(start, start);
        keys.simulate(memo);
        // Moving and selecting must not edit anything.
        QCOMPARE(memo->toPlainText(), text);
        QCOMPARE(memo->AnchorPosition(), anchor);
        QCOMPARE(memo->CaretPosition(), caret);
        if (!likeQt) return;

        // Qt's own text control, the same size in the same font, agrees.
        LoadPlain(text, start, start);
        // The same event list is played a second time, now from the same start in the other
        // control.
        keys.simulate(plain);
        QCOMPARE(plain->textCursor().anchor(), anchor);
        QCOMPARE(plain->textCursor().position(), caret);
    }

    void LoadPlain(const QString& text, int anchor, int caret)
    {
        plain->setPlainText(text);
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(anchor);
        // KeepAnchor leaves the anchor set by the call before and moves only the caret, so anchor
        // and caret may come in either order.
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
    }

    // A text that Shift_JIS cannot hold is typed into an empty editor.
    void Load(const QString& text)
    {
        const std::optional<std::string> bytes = Bytes(text);
        // Without bytes the memo is emptied here, and the text then goes in through
        // insertPlainText. The caret is wherever loading leaves it, so callers set the selection
        // afterwards.
        QVERIFY(memo->ReplaceText(bytes.value_or(std::string())));
        if (!bytes) memo->insertPlainText(text);
        // A text that did not load as given would make the positions in the row meaningless.
        QCOMPARE(memo->toPlainText(), text);
    }

    std::unique_ptr<QWidget> window;
    TextMemo* memo = nullptr;
    QLineEdit* next = nullptr;
    QPlainTextEdit* plain = nullptr;  // Qt's own text control, to compare with
    int charWidth = 0;
    int rowHeight = 0;
};

int main(int argc, char** argv)
{
    // Fonts and widgets need an application object, so it is made before the tests run, and it
    // outlives the test object declared after it.
    TApplication application(argc, argv);
    TextMemoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "text_memo_test.moc"
