/*
 * Drives the memo editor with the keys, mouse, wheel, input method and clipboard events a user's
 * desktop would send, and checks its text, caret, bytes, scroll bar and pixels. The fixture
 * measures the font once, then builds for each test a fresh window whose view is a known number of
 * characters and rows, so that places in it can be told as row and column. Most tests load a text,
 * set a selection, replay events and compare; many replay the same events on Qt's own control and
 * expect the same result. Offsets count UTF-16 units with a line break as one, while the stored
 * bytes are Shift_JIS with CR LF.
 */
#include "app/application.h"
#include "support/fixed_font.h"
#include "editor/memo.h"
#include "editor/line_parts.h"
#include "cp932/cp932_codec.h"
#include "document/failures.h"
#include "support/modal_script.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextCursor>
#include <QTranslator>

#include <memory>
#include <optional>
#include <tuple>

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
    // The encoder's result is true when a character cannot be written, and the bytes gathered so
    // far are then dropped. Tests compare the result with memo->Text(), where a line break is CR
    // LF, so an LF in the text counts as two bytes in it.
    if (EncodeCp932(text.toStdU16String(), bytes)) return std::nullopt;
    return bytes;
}

QString ByteMark(unsigned char byte)
{
    // Each byte has one character of its own at a fixed distance from FirstByteMark, so a mark is
    // one UTF-16 unit and moves the caret by one. The clipboard test below expects byte A0 as
    // U+F7A0.
    return QString(QChar(FirstByteMark + byte));
}

// Key presses as a table row holds them.
QTestEventList Keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys)
{
    // The list holds events and no widget, so the same row can be replayed on the memo and then on
    // Qt's own control.
    QTestEventList events;
    for (const auto& [key, modifiers] : keys) events.addKeyClick(key, modifiers);
    return events;
}

QTestEventList Typed(const QString& text)
{
    // One key click is made for each character, which suits the ASCII texts passed here. Text of
    // other scripts is sent as a QKeyEvent carrying the text, as in TypedTextOfAnyScriptGoesIn.
    QTestEventList events;
    events.addKeyClicks(text);
    return events;
}

// A table of keys pressed from a place in a text, and the selection they leave.
void AddMoveColumns()
{
    // CheckMove fetches these columns by name and type, so a column renamed or retyped here has to
    // change there too. Both tables of moves share them.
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
// width, so that rows and places can be told in characters. Beside it Qt's own text control, the
// same size in the same font, shows what users expect of keys and the mouse; a line edit takes
// the focus that Tab moves on.
class MemoTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any table is built, which matters because a row of the mouse table uses
    // charWidth. The checks stop the run at the start if the font would make rows and columns
    // meaningless.
    void initTestCase()
    {
        const QFont font = FixedFont();
        // QFontInfo tells the font really used. Were IPAGothic missing, Qt would put another in
        // its place, and the wrapping and pixel places expected below would no longer hold.
        QCOMPARE(QFontInfo(font).family(), Text("IPAGothic"));
        const QFontMetrics metrics(font);
        charWidth = metrics.horizontalAdvance(u'x');
        // A narrow and a wide letter together take two widths, which shows the font is fixed for
        // ASCII. The next check makes a Japanese character exactly two columns, so column 3 is the
        // right half of the second one.
        QCOMPARE(metrics.horizontalAdvance(Text("iW")), 2 * charWidth);
        QCOMPARE(metrics.horizontalAdvance(Text("日")), 2 * charWidth);
        // Rows are as high as a laid-out line, which rounds the font's height up.
        QTextLayout layout(Text("x"), font);
        // A line has a height only once it is created and given a width between beginLayout and
        // endLayout. The width of 1000 is merely ample for one letter.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1000);
        rowHeight = static_cast<int>(line.height());
        layout.endLayout();
        QVERIFY(rowHeight >= metrics.height());
    }

    // Runs before each test and each table row, so no text, history, scroll place or bar policy
    // carries over from one to the next. The window has to be shown before sizes are measured, and
    // active before the focus is checked.
    void init()
    {
        window = std::make_unique<QWidget>();
        // The order in which the children are made is the order Tab follows: from the memo to the
        // line edit, which TabMovesTheFocusOn relies on.
        memo = new TMemo(window.get());
        next = new QLineEdit(window.get());
        plain = new QPlainTextEdit(window.get());
        // Qt's control is only compared with and must not take the focus from the memo or stand in
        // the Tab order. Its key events are sent to it directly, so it needs no focus to act on
        // them.
        plain->setFocusPolicy(Qt::NoFocus);
        for (QAbstractScrollArea* editor : {static_cast<QAbstractScrollArea*>(memo), static_cast<QAbstractScrollArea*>(plain)}) {
            editor->setFont(FixedFont());
            // Bars that come and go would change the viewport's width, and with it where lines
            // wrap. Kept on, they leave the view the same size for any text;
            // ScrollBarShownAsNeeded sets its own policy.
            editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        window->resize(600, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The half character keeps a row at 20 columns without sitting on the exact limit, and the
        // half row leaves a partly shown row at the bottom, which the page keys and the drawing of
        // the margins are tested with.
        const QSize viewport(2 * Margin + Columns * charWidth + charWidth / 2, 2 * Margin + Rows * rowHeight + rowHeight / 2);
        // Frame and scroll bars take room that depends on the style, so the editor grows by what
        // its viewport lacks: outer size plus wanted viewport minus present viewport. The check
        // after it shows that the sum came out.
        memo->resize(memo->size() + viewport - memo->viewport()->size());
        QCOMPARE(memo->viewport()->size(), viewport);
        // Given the memo's outer size, Qt's control has the same viewport too, as the next line
        // checks. Without that the two would wrap lines differently and no comparison of rows
        // would mean anything.
        plain->setGeometry(QRect(QPoint(memo->width() + 20, 0), memo->size()));
        QCOMPARE(plain->viewport()->size(), viewport);
        next->move(0, memo->height() + 10);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        memo->setFocus();
        QVERIFY(memo->hasFocus());
    }

    void cleanup()
    {
        // The menu is let go before the window. A menu that is a child of the memo would otherwise
        // be deleted with the window, and then once more through this pointer.
        menu.reset();
        window.reset();
    }

    // Moves ------------------------------------------------------------------------------------

    void KeysMoveTheCaretAndShiftSelects_data()
    {
        AddMoveColumns();

        const QString lines = Text("one two three\nfour five\n\nsix");  // lines start at 0, 14, 24, 25
        QTest::newRow("right") << lines << 0 << Keys({{Qt::Key_Right, None}}) << 1 << 1;
        QTest::newRow("right at a line end goes to the next line") << lines << 13 << Keys({{Qt::Key_Right, None}}) << 14 << 14;
        QTest::newRow("right at the end stays") << lines << 28 << Keys({{Qt::Key_Right, None}}) << 28 << 28;
        QTest::newRow("left at a line start goes to the line end before") << lines << 14 << Keys({{Qt::Key_Left, None}}) << 13 << 13;
        QTest::newRow("left at the start stays") << lines << 0 << Keys({{Qt::Key_Left, None}}) << 0 << 0;
        QTest::newRow("shift right selects") << lines << 2 << Keys({{Qt::Key_Right, Shift}, {Qt::Key_Right, Shift}}) << 2 << 4;
        // Two steps with Shift select 2 to 4. Right without Shift then ends at 4, the selection's
        // end, and does not go one further to 5.
        QTest::newRow("right ends a selection at its end")
            << lines << 2 << Keys({{Qt::Key_Right, Shift}, {Qt::Key_Right, Shift}, {Qt::Key_Right, None}}) << 4 << 4;
        QTest::newRow("left ends a selection at its start")
            << lines << 2 << Keys({{Qt::Key_Right, Shift}, {Qt::Key_Right, Shift}, {Qt::Key_Left, None}}) << 2 << 2;
        // The selection runs from 4 back to 3. Left goes to its start, 3, and not to 2, so the
        // side the caret is on makes no difference.
        QTest::newRow("left ends a selection made leftwards at its start")
            << lines << 4 << Keys({{Qt::Key_Left, Shift}, {Qt::Key_Left, None}}) << 3 << 3;
        // The break between the first two lines is at 13, so two steps left from 15 pass 14 and
        // stop at 13: a break is one step, though it is two bytes in the text.
        QTest::newRow("shift left over a line break") << lines << 15 << Keys({{Qt::Key_Left, Shift}, {Qt::Key_Left, Shift}}) << 15 << 13;
        QTest::newRow("down keeps the column") << lines << 2 << Keys({{Qt::Key_Down, None}}) << 16 << 16;
        // Column 12 does not exist in the second line, which is 9 characters long from 14, so the
        // caret stops at its end, 14 + 9 = 23.
        QTest::newRow("down to a shorter line goes to its end") << lines << 12 << Keys({{Qt::Key_Down, None}}) << 23 << 23;
        // The caret goes 12, 23, 24, 28 on the way down and 24, 23, 12 on the way up. It returns
        // to 12 because the column first aimed at is kept while only vertical moves follow one
        // another.
        QTest::newRow("down and up come back to the column aimed at")
            << lines << 12
            << Keys({{Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_Up, None}, {Qt::Key_Up, None},
                   {Qt::Key_Up, None}})
            << 12 << 12;
        QTest::newRow("down on the last line stays") << lines << 26 << Keys({{Qt::Key_Down, None}}) << 26 << 26;
        QTest::newRow("up on the first line stays") << lines << 5 << Keys({{Qt::Key_Up, None}}) << 5 << 5;
        // Unlike plain Down, which stays at 26, Down with Shift on the last line takes the
        // selection on to the text's end at 28. Up with Shift on the first line does the same
        // towards 0.
        QTest::newRow("shift down on the last line selects to the end") << lines << 26 << Keys({{Qt::Key_Down, Shift}}) << 26 << 28;
        QTest::newRow("shift up on the first line selects to the start") << lines << 5 << Keys({{Qt::Key_Up, Shift}}) << 5 << 0;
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
        // From within "three" there is no next word in the line, so the caret stops at the line's
        // end, 13. Passing the break to 14 takes another press, as the next row shows.
        QTest::newRow("ctrl right in the last word goes to the line end") << lines << 9 << Keys({{Qt::Key_Right, Ctrl}}) << 13 << 13;
        QTest::newRow("ctrl right at a line end goes to the next line") << lines << 13 << Keys({{Qt::Key_Right, Ctrl}}) << 14 << 14;
        QTest::newRow("ctrl left to the word start") << lines << 6 << Keys({{Qt::Key_Left, Ctrl}}) << 4 << 4;
        QTest::newRow("ctrl left at a word start to the one before") << lines << 8 << Keys({{Qt::Key_Left, Ctrl}}) << 4 << 4;
        QTest::newRow("ctrl left at a line start goes to the line end before") << lines << 14 << Keys({{Qt::Key_Left, Ctrl}}) << 13 << 13;
        QTest::newRow("ctrl shift right selects words")
            << lines << 0 << Keys({{Qt::Key_Right, CtrlShift}, {Qt::Key_Right, CtrlShift}}) << 0 << 8;
        QTest::newRow("ctrl shift left selects words")
            << lines << 13 << Keys({{Qt::Key_Left, CtrlShift}, {Qt::Key_Left, CtrlShift}}) << 13 << 4;

        const QString wrapped = Text("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii\nend");  // rows start at 0, 20, 40; the next line at 45
        // Each word and its space take 5 columns, so four fill a row of 20. Down from column 2
        // therefore lands at 20 + 2 = 22, in the same line but a row lower.
        QTest::newRow("down to a wrapped row") << wrapped << 2 << Keys({{Qt::Key_Down, None}}) << 22 << 22;
        QTest::newRow("down from the last row of a wrapped line") << wrapped << 42 << Keys({{Qt::Key_Down, None}}) << 47 << 47;
        QTest::newRow("up to the last row of a wrapped line") << wrapped << 47 << Keys({{Qt::Key_Up, None}}) << 42 << 42;
        // Offset 20 is already the start of the next row, so End stops at 19, before the space the
        // row was broken at. Otherwise the caret would show a row lower than where the key was
        // pressed.
        QTest::newRow("end of a wrapped row stops before its space") << wrapped << 2 << Keys({{Qt::Key_End, None}}) << 19 << 19;
        QTest::newRow("home of a wrapped row") << wrapped << 27 << Keys({{Qt::Key_Home, None}}) << 20 << 20;
        QTest::newRow("end of the last row") << wrapped << 41 << Keys({{Qt::Key_End, None}}) << 44 << 44;
        // With "x" and a break in front, the rows start at 2, 22 and 42. Shift and Down takes the
        // caret from 44, column 2, to the end at 46, column 4; Up then gives 22 + 4 = 26. The move
        // to the end thus sets a new column to aim at, for column 2 would have given 24.
        QTest::newRow("shift down on the last row of a wrapped line")
            << Text("x\n") + wrapped.first(44) << 44 << Keys({{Qt::Key_Down, Shift}, {Qt::Key_Up, Shift}}) << 44 << 26;
        // End goes to 19, column 19 of the first row, and Down keeps that column: 20 + 19 = 39.
        QTest::newRow("shift end then shift down") << wrapped << 2 << Keys({{Qt::Key_End, Shift}, {Qt::Key_Down, Shift}}) << 2 << 39;
        // Two presses go from 19 to 20 and 21: the place where a row wraps is one offset and is
        // not stopped at twice.
        QTest::newRow("right over a row's end") << wrapped << 19 << Keys({{Qt::Key_Right, None}, {Qt::Key_Right, None}}) << 21 << 21;

        const QString japanese = Text("日本語の文\nかな");  // the second line starts at 6
        QTest::newRow("right over a wide character") << japanese << 0 << Keys({{Qt::Key_Right, None}}) << 1 << 1;
        // The column is kept as a distance across the view: after one wide character the caret
        // stands two ASCII widths in, which in the line below is again after one wide character, 6
        // + 1 = 7.
        QTest::newRow("down under wide characters") << japanese << 1 << Keys({{Qt::Key_Down, None}}) << 7 << 7;
        const QString pair = Text("a😀b\nxyzw");  // a surrogate pair at 1; the second line starts at 5
        // The caret steps from 1 to 3, because offset 2 would lie between the two halves of one
        // character.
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
        QTest::newRow("page down moves a page of rows") << pages << 2 << Keys({{Qt::Key_PageDown, None}}) << 80 << 80;
        QTest::newRow("page down twice") << pages << 2 << Keys({{Qt::Key_PageDown, None}, {Qt::Key_PageDown, None}}) << 160 << 160;
        QTest::newRow("page up") << pages << 192 << Keys({{Qt::Key_PageUp, None}}) << 112 << 112;
        QTest::newRow("shift page down selects") << pages << 2 << Keys({{Qt::Key_PageDown, Shift}}) << 2 << 80;
        QTest::newRow("shift page up selects") << pages << 192 << Keys({{Qt::Key_PageUp, Shift}}) << 192 << 112;
    }

    void PageKeysMoveByTheRowsInView() { CheckMove(true); }

    // Rows with a character the font lacks are taller (the Korean letter here): a page is then fewer rows. The view
    // goes where Qt's own control puts it (down, the row partly shown at the bottom comes to
    // the top), and so does the caret.
    void PageKeysMoveAsQtsOwnControlOverRowsOfTwoHeights()
    {
        // Each third line is a tall one, and the numbers are padded to three digits so that lines
        // of a kind are equally long. Rows of two heights make a fixed count of rows to a page
        // give a wrong place.
        QString lines;
        for (int line = 0; line < 60; ++line)
            lines += (line % 3 == 1 ? Text("tall ㄱ %1\n") : Text("line %1\n")).arg(line, 3, 10, QChar(u'0'));
        Load(lines);
        LoadPlain(lines, 2, 2);
        memo->SetSelection(2, 2);
        // The offset at the view's top left corner, just inside the margin, tells which row Qt's
        // control has scrolled to the top. The memo is asked the same through OffsetAt.
        const auto topOf = [](QPlainTextEdit* editor) { return editor->cursorForPosition(QPoint(Margin + 1, Margin + 1)).position(); };
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_PageDown, None}, std::pair{Qt::Key_PageDown, None},
                 std::pair{Qt::Key_PageDown, Shift}, std::pair{Qt::Key_PageUp, None}, std::pair{Qt::Key_PageUp, Shift}}) {
            // Taken before the key, since a page with Shift has to leave the anchor where it was,
            // while a page without Shift brings it to the caret.
            const int anchor = memo->AnchorPosition();
            QTest::keyClick(memo, key, modifiers);
            QTest::keyClick(plain, key, modifiers);
            // The row at the top and the caret are compared after each key, so a difference shows
            // at the step that made it and is not hidden by later ones.
            QCOMPARE(memo->OffsetAt(At(0, 0)), topOf(plain));
            QCOMPARE(memo->CaretPosition(), plain->textCursor().position());
            QCOMPARE(memo->AnchorPosition(), modifiers == Shift ? anchor : memo->CaretPosition());
        }
    }

    // Editing ----------------------------------------------------------------------------------

    void KeysEditTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("start");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<int>("caret");

        const QString text = Text("one two\nthree");
        QTest::newRow("typing") << text << 3 << 3 << Typed(Text("ab")) << Text("oneab two\nthree") << 5;
        QTest::newRow("typing over a selection") << text << 1 << 6 << Typed(Text("X")) << Text("oXo\nthree") << 2;
        // The anchor, 10, lies after the caret, 2, and a break lies between them. What goes is "e
        // two", the break and "th", whichever way it was selected, and the caret ends after the X
        // at 3.
        QTest::newRow("typing over a selection across lines") << text << 10 << 2 << Typed(Text("X")) << Text("onXree") << 3;
        QTest::newRow("enter starts a line") << text << 3 << 3 << Keys({{Qt::Key_Return, None}}) << Text("one\n two\nthree") << 4;
        QTest::newRow("enter on the keypad") << text << 7 << 7 << Keys({{Qt::Key_Enter, Qt::KeypadModifier}}) << Text("one two\n\nthree")
                                             << 8;
        QTest::newRow("enter over a selection") << text << 2 << 5 << Keys({{Qt::Key_Return, None}}) << Text("on\nwo\nthree") << 3;
        QTest::newRow("backspace") << text << 2 << 2 << Keys({{Qt::Key_Backspace, None}}) << Text("oe two\nthree") << 1;
        // The break is deleted whole, from either side: here by Backspace from 8, further down by
        // Delete from 7. In the bytes both its CR and LF have to go, which the comparison with
        // Bytes checks.
        QTest::newRow("backspace at a line start joins the lines")
            << text << 8 << 8 << Keys({{Qt::Key_Backspace, None}}) << Text("one twothree") << 7;
        QTest::newRow("backspace at the start does nothing") << text << 0 << 0 << Keys({{Qt::Key_Backspace, None}}) << text << 0;
        QTest::newRow("backspace deletes a selection") << text << 1 << 9 << Keys({{Qt::Key_Backspace, None}}) << Text("ohree") << 1;
        QTest::newRow("delete") << text << 2 << 2 << Keys({{Qt::Key_Delete, None}}) << Text("on two\nthree") << 2;
        QTest::newRow("delete at a line end joins the lines")
            << text << 7 << 7 << Keys({{Qt::Key_Delete, None}}) << Text("one twothree") << 7;
        QTest::newRow("delete at the end does nothing") << text << 13 << 13 << Keys({{Qt::Key_Delete, None}}) << text << 13;
        QTest::newRow("delete deletes a selection") << text << 9 << 1 << Keys({{Qt::Key_Delete, None}}) << Text("ohree") << 1;
        // The word goes and the space before it stays: from 7 back to 4.
        QTest::newRow("ctrl backspace deletes the word before")
            << text << 7 << 7 << Keys({{Qt::Key_Backspace, Ctrl}}) << Text("one \nthree") << 4;
        QTest::newRow("ctrl backspace within a word") << text << 6 << 6 << Keys({{Qt::Key_Backspace, Ctrl}}) << Text("one o\nthree") << 4;
        // At a line's start just the break is deleted and not the word before it as well, so the
        // result equals that of plain Backspace.
        QTest::newRow("ctrl backspace at a line start joins the lines")
            << text << 8 << 8 << Keys({{Qt::Key_Backspace, Ctrl}}) << Text("one twothree") << 7;
        // Delete with Ctrl takes the space after the word too, since it deletes up to the next
        // word's start at 4. In a line's last word, the next row, it stops before the break.
        QTest::newRow("ctrl delete deletes to the next word")
            << text << 0 << 0 << Keys({{Qt::Key_Delete, Ctrl}}) << Text("two\nthree") << 0;
        QTest::newRow("ctrl delete in the last word deletes to the line end")
            << text << 5 << 5 << Keys({{Qt::Key_Delete, Ctrl}}) << Text("one t\nthree") << 5;

        const QString pair = Text("a😀b");
        QTest::newRow("backspace deletes a surrogate pair") << pair << 3 << 3 << Keys({{Qt::Key_Backspace, None}}) << Text("ab") << 1;
        QTest::newRow("delete deletes a surrogate pair") << pair << 1 << 1 << Keys({{Qt::Key_Delete, None}}) << Text("ab") << 1;
        // The offsets are a 0, two marks 1 and 2, b 3, the break 4, c 5 and the last mark 6.
        // Neighbouring marks must be deleted one at a time and not be taken together for one
        // two-byte character.
        const QString marks = Text("a") + ByteMark(0x80) + ByteMark(0xFD) + Text("b\nc") + ByteMark(0x81);  // a lone lead byte at the end
        QTest::newRow("backspace deletes one byte mark")
            << marks << 3 << 3 << Keys({{Qt::Key_Backspace, None}}) << Text("a") + ByteMark(0x80) + Text("b\nc") + ByteMark(0x81) << 2;
        QTest::newRow("delete deletes one byte mark")
            << marks << 1 << 1 << Keys({{Qt::Key_Delete, None}}) << Text("a") + ByteMark(0xFD) + Text("b\nc") + ByteMark(0x81) << 1;
        QTest::newRow("backspace deletes a lead byte's mark")
            << marks << 7 << 7 << Keys({{Qt::Key_Backspace, None}}) << Text("a") + ByteMark(0x80) + ByteMark(0xFD) + Text("b\nc") << 6;
        // These keys may carry a control character as their text, or none. Typing has to leave
        // them out, for such a character would go into the text without being seen.
        QTest::newRow("control characters are not typed")
            << Text("ab") << 1 << 1 << Keys({{Qt::Key_Escape, None}, {Qt::Key_Q, Ctrl}, {Qt::Key_Q, CtrlShift}}) << Text("ab") << 1;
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
        QCOMPARE(memo->AnchorPosition(), caret);
        // Comparing the bytes as well finds an edit that shows rightly but is stored wrongly.
        // Texts Shift_JIS cannot hold, such as those with the emoji, have no bytes to expect, and
        // the check is passed over.
        if (const auto bytes = Bytes(edited)) QCOMPARE(memo->Text(), *bytes);

        // Qt's own text control agrees.
        LoadPlain(text, anchor, start);
        // The expected text and caret are tried on Qt's control as well, so a row of the table
        // cannot state something that users of Qt's controls would not see.
        keys.simulate(plain);
        QCOMPARE(plain->toPlainText(), edited);
        QCOMPARE(plain->textCursor().position(), caret);
    }

    void VerticalMovesForgetTheirColumnAfterAnyOtherMove()
    {
        const QString lines = Text("one two three\nfour five\nsix seven eight");  // lines start at 0, 14, 24
        Load(lines);
        // Down from 12 goes to 23 while column 12 stays aimed at. Placing the caret at 16, column
        // 2, has to drop that, so the next Down gives 24 + 2 = 26; the old column would give 36.
        memo->SetSelection(12, 12);
        QTest::keyClick(memo, Qt::Key_Down);
        memo->SetSelection(16, 16);
        QTest::keyClick(memo, Qt::Key_Down);
        QCOMPARE(memo->CaretPosition(), 26);

        memo->SetSelection(12, 12);
        QTest::keyClick(memo, Qt::Key_Down);
        // A newly read text forgets the column too: with the caret at the start, Down gives 14.
        // Column 12 kept from the text before would give 23.
        Load(lines);
        QTest::keyClick(memo, Qt::Key_Down);
        QCOMPARE(memo->CaretPosition(), 14);

        memo->SetSelection(12, 12);
        QTest::keyClick(memo, Qt::Key_Down);
        // Selecting all puts the caret at 39, column 15 of the last line. Two moves up then aim at
        // column 15 and stop at the ends of the shorter lines, 23 and 13; the column 12 of before
        // would end at 12.
        QTest::keyClick(memo, Qt::Key_A, Ctrl);
        QTest::keyClick(memo, Qt::Key_Up);
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(memo->CaretPosition(), 13);
    }

    void TypedTextOfAnyScriptGoesIn()
    {
        Load(Text("ab"));
        memo->SetSelection(1, 1);
        for (const char* typed : {"日", "😀", "\u200D"}) {  // a wide character, a surrogate pair, a joiner
            // The event carries the text and no known key, as for characters no single key stands
            // for. The joiner is an invisible format character and not a control character, so the
            // filter for typed text has to let it in. The caret ends at 1 + 1 + 2 + 1 = 5.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Text(typed));
            QApplication::sendEvent(memo, &press);
        }
        QCOMPARE(memo->toPlainText(), Text("a日😀\u200Db"));
        QCOMPARE(memo->CaretPosition(), 5);
    }

    // Qt may place the caret before the row's start on a row that begins with combining marks
    // (half-width voiced marks, U+0301): clicks, row moves and typing there stay in the text.
    void RowsOfCombiningMarksTakeClicksMovesAndTyping_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::newRow("fixed") << Text("IPAGothic") << 16;
        QTest::newRow("proportional") << Text("IPAPGothic") << 15;
    }

    void RowsOfCombiningMarksTakeClicksMovesAndTyping()
    {
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFont font(family);
        font.setPixelSize(pixels);
        memo->setFont(font);
        // Gives the viewport 300 pixels for text between its margins, in either font.
        memo->resize(memo->width() + 300 + 2 * Margin - memo->viewport()->width(), memo->height());  // the marks wrap
        const std::string first = "abcdefghijklmnopqrstuvwxyz01234\r\n";
        const std::string bytes = first + std::string(60, '\xDE') + "abc\r\n";
        QVERIFY(memo->ReplaceText(std::string(bytes)));
        // A click within the row of marks comes first, as one way to put the caret there; the
        // Home, End and Down after it are the other.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, At(1, 3));
        QTest::keyClick(memo, Qt::Key_Home, Ctrl);
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClicks(memo, "Z");
        std::string typed = memo->Text();
        QCOMPARE(typed.size(), bytes.size() + 1);
        const std::size_t z = typed.find('Z');
        // The Z may stand anywhere in the second line or at the end of the first, but not outside
        // them: from 31, where the first line's text ends, to 96, where the second line's does. An
        // offset before the row's start would have put it elsewhere.
        QVERIFY(z >= first.size() - 2 && z <= bytes.size() - 2);
        // With the Z taken out the bytes are as they were, so nothing else changed and no CR was
        // parted from its LF.
        QCOMPARE(typed.erase(z, 1), bytes);

        const QString marks = QString(60, QChar(0x0301));
        // The first pass runs on the text as it is. The second pastes 60 combining acute accents,
        // which Shift_JIS lacks, in front of it, so that the text itself begins with a row of
        // marks.
        for (const QString& pasted : {QString(), marks}) {
            if (!pasted.isEmpty()) {
                memo->SetSelection(0, 0);
                QGuiApplication::clipboard()->setText(pasted);
                QTest::keyClick(memo, Qt::Key_V, Ctrl);
                QCOMPARE(memo->toPlainText().left(60), marks);
            }
            const QString shown = memo->toPlainText();
            for (int row = 0; row < 6; ++row) {
                // Each pixel across the first six rows is clicked, and from there each direction
                // is tried once. The caret has to stay within the text for any point, since an
                // offset outside would be used by the next key or edit.
                for (int x = 0; x < memo->viewport()->width(); ++x) {
                    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(x, At(row, 0).y()));
                    QVERIFY(memo->CaretPosition() >= 0 && memo->CaretPosition() <= shown.size());
                    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Right, Qt::Key_Home, Qt::Key_Left})
                        QTest::keyClick(memo, key);
                }
            }
            QTest::keyClicks(memo, "Y");
            // The character before the caret has to be the Y just typed: taking it out gives the
            // text from before.
            QCOMPARE(memo->toPlainText().remove(memo->CaretPosition() - 1, 1), shown);
        }
    }

    // Mouse ------------------------------------------------------------------------------------

    void MouseSetsTheCaretAndSelects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTestEventList>("mouse");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");

        const QString lines = Text("one two three\nfour five\n\nsix");  // lines start at 0, 14, 24, 25
        QTest::newRow("click") << lines << Clicks({{1, 3}}) << 17 << 17;
        // The second line ends at 14 + 9 = 23, and a point right of it counts as that end and not
        // as an offset in the next line.
        QTest::newRow("click past a line's end") << lines << Clicks({{1, 15}}) << 23 << 23;
        QTest::newRow("click on an empty line") << lines << Clicks({{2, 5}}) << 24 << 24;
        // Below the last line the column no longer counts: the caret goes to 28, the text's end,
        // and not to 26 under the pointer.
        QTest::newRow("click below the last line goes to the text's end") << lines << Clicks({{5, 1}}) << 28 << 28;
        QTest::newRow("drag below the last line selects to the text's end") << lines << Drag({0, 2}, {5, 1}) << 2 << 28;
        QTest::newRow("click a second time elsewhere") << lines << Clicks({{0, 2}, {3, 1}}) << 26 << 26;
        QTest::newRow("shift click selects from the caret") << lines << Clicks({{0, 2}, {1, 3, Shift}}) << 2 << 17;
        QTest::newRow("shift click backwards") << lines << Clicks({{1, 3}, {0, 2, Shift}}) << 17 << 2;
        QTest::newRow("drag selects") << lines << Drag({0, 2}, {1, 3}) << 2 << 17;
        QTest::newRow("drag backwards") << lines << Drag({1, 3}, {0, 2}) << 17 << 2;
        QTest::newRow("double click selects a word") << lines << DoubleClick({0, 5}) << 4 << 7;
        QTest::newRow("double click on the first word") << lines << DoubleClick({0, 1}) << 0 << 3;
        QTest::newRow("double click at a word's end") << lines << DoubleClick({1, 9}) << 19 << 23;
        // The point is on the space after "one". The word that ends there is taken, while a column
        // further on "two" is taken.
        QTest::newRow("double click just after a word") << lines << DoubleClick({0, 3}) << 0 << 3;
        QTest::newRow("double click just before a word") << lines << DoubleClick({0, 4}) << 4 << 7;
        QTest::newRow("double click past a line's end selects its last word") << lines << DoubleClick({1, 15}) << 19 << 23;
        // On the right half of the "e" the nearest caret place is 3, after the word. The word is
        // still found from the letter under the pointer, so 0 to 3 is selected.
        QTest::newRow("double click on a letter's right half") << lines << DoubleClick({0, 2}, charWidth / 2) << 0 << 3;
        // The third click takes the line with its break, 14 to 24, so that deleting the selection
        // leaves no empty line. The last line has no break, and there the selection ends at the
        // text's end, 28.
        QTest::newRow("triple click selects a line and its break") << lines << TripleClick({1, 6}) << 14 << 24;
        const QString wrapped = Text("aaaa bbbb cccc dddd eeee ffff gggg");  // rows start at 0, 20
        QTest::newRow("click on a wrapped row") << wrapped << Clicks({{1, 2}}) << 22 << 22;
        // Column 20 is the half column left over at the right. The caret goes to 19, before the
        // space the row wraps at, just as End does.
        QTest::newRow("click past a wrapped row's end") << wrapped << Clicks({{0, 20}}) << 19 << 19;
        QTest::newRow("double click on a wrapped row") << wrapped << DoubleClick({1, 6}) << 25 << 29;
        QTest::newRow("triple click selects the whole wrapped line") << wrapped << TripleClick({1, 1}) << 0 << 34;
        QTest::newRow("triple click on the last line") << lines << TripleClick({3, 1}) << 25 << 28;
    }

    void MouseSetsTheCaretAndSelects()
    {
        QFETCH(QString, text);
        QFETCH(QTestEventList, mouse);
        QFETCH(int, anchor);
        QFETCH(int, caret);

        Load(text);
        // The events go to the viewport, the widget in which a scroll area gets the mouse; At
        // counts from the same corner.
        mouse.simulate(memo->viewport());
        QCOMPARE(memo->AnchorPosition(), anchor);
        QCOMPARE(memo->CaretPosition(), caret);
        // A press and drag only selects: the text has to be the same after it.
        QCOMPARE(memo->toPlainText(), text);

        LoadPlain(text, 0, 0);
        mouse.simulate(plain->viewport());
        QCOMPARE(plain->textCursor().anchor(), anchor);
        QCOMPARE(plain->textCursor().position(), caret);
    }

    // Japanese words are runs of one script, which Qt's own control does not part: a double
    // click selects the word of the character under the point, even on its right half, where the
    // place nearest the point starts the next word.
    void DoubleClickSelectsTheWordOfTheCharacterUnderThePoint()
    {
        Load(Text("日本語のテキスト\nかな"));
        const auto doubleClick = [&](int row, int column) {
            // Columns are ASCII widths, two to each character here: 日本語 takes columns 0 to 5, の 6
            // and 7, テキスト 8 to 15. An odd column is thus a character's right half.
            DoubleClick({row, column}).simulate(memo->viewport());
            return std::pair{memo->AnchorPosition(), memo->CaretPosition()};
        };
        QCOMPARE(doubleClick(0, 3), std::pair(0, 3));  // the right half of 本
        QCOMPARE(doubleClick(0, 5), std::pair(0, 3));  // the right half of 語, before の
        QCOMPARE(doubleClick(0, 6), std::pair(3, 4));
        QCOMPARE(doubleClick(0, 7), std::pair(3, 4));  // the right half of の, before テ
        QCOMPARE(doubleClick(0, 9), std::pair(4, 8));  // the right half of キ
        QCOMPARE(doubleClick(0, 15), std::pair(4, 8));  // the last word, past the line's end
    }

    void TextDroppedFromAnotherProgramIsOneUndoStep()
    {
        Load(Text("one two\nthree"));
        QMimeData text;
        text.setText(Text("dropped\nlines "));
        // Enters and drops at one point, as the windowing system does, and tells whether the
        // viewport took the drop. The mime data belongs to the caller and has to outlive both
        // events.
        const auto drop = [&](const QMimeData& data, QPoint at) {
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(memo->viewport(), &enter);
            QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(memo->viewport(), &dropped);
            return dropped.isAccepted();
        };
        QVERIFY(drop(text, At(0, 4)));
        QCOMPARE(memo->toPlainText(), Text("one dropped\nlines two\nthree"));
        // As in Qt's own control, the caret ends after the dropped text.
        QCOMPARE(memo->AnchorPosition(), 18);
        // The text goes in at 4 and is 14 characters long, its break counted as one, which puts
        // the caret at 18. One undo then takes both of its lines out again.
        QCOMPARE(memo->CaretPosition(), 18);
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);
        QCOMPARE(memo->toPlainText(), Text("one two\nthree"));

        // Files are the window's to open: a drop of them is not taken as text.
        QMimeData files;
        // The data holds a text as well as the file's address, as file managers offer both. The
        // address decides, or the path would be typed into the text.
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.dat"))});
        files.setText(QStringLiteral("/tmp/a.dat"));
        QVERIFY(!drop(files, At(0, 4)));
        QCOMPARE(memo->toPlainText(), Text("one two\nthree"));
    }

    // A press in the selection may start a drag of it; released where it was, it is a click.
    void ClickInTheSelectionPlacesTheCaret()
    {
        Load(Text("one two three"));
        // The point lies inside the selection from 4 to 13, where the press alone must not yet
        // drop the selection. The release without a move is what places the caret at 6.
        memo->SetSelection(4, 13);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, At(0, 6));
        QCOMPARE(memo->AnchorPosition(), 6);
        QCOMPARE(memo->CaretPosition(), 6);
    }

    void DraggingPastTheBottomScrollsAndSelectsOn()
    {
        QString lines;
        for (int line = 0; line < 40; ++line) lines += QStringLiteral("line %1\n").arg(line);
        Load(lines);
        QTest::mousePress(memo->viewport(), Qt::LeftButton, {}, At(0, 2));
        // The pointer stays 5 pixels under the viewport and no further move is sent, so the
        // scrolling has to go on by itself while the button is held.
        QTest::mouseMove(memo->viewport(), QPoint(At(0, 2).x(), memo->viewport()->height() + 5));
        QTRY_VERIFY(memo->verticalScrollBar()->value() >= 3);
        QTest::mouseRelease(memo->viewport(), Qt::LeftButton, {}, QPoint(At(0, 2).x(), memo->viewport()->height() + 5));
        // The selection reaches the bottom row in view, below the pointer's column.
        const int top = memo->verticalScrollBar()->value();
        const int bottom = top + Rows - 1;
        QCOMPARE(memo->AnchorPosition(), 2);
        QCOMPARE(memo->CaretPosition(), 70 + 8 * (bottom - 10) + 2);
        // Scrolling stops with the button.
        QTest::qWait(200);
        QCOMPARE(memo->verticalScrollBar()->value(), top);
    }

    // Undo -------------------------------------------------------------------------------------

    void TypingIsOneUndoStepAndOtherEditsEachOne()
    {
        Load(Text("one two"));
        memo->SetSelection(3, 3);
        QTest::keyClicks(memo, "abc");
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "de");
        QCOMPARE(memo->toPlainText(), Text("oneab\nde two"));

        // The texts after each undo, from the last edit back: "de" goes as one step, then the
        // Return, then the Backspace, then "abc". The Backspace is a step of its own, though it
        // follows the typing at once.
        const QStringList steps = {Text("oneab\n two"), Text("oneab two"), Text("oneabc two"), Text("one two")};
        for (const QString& text : steps) {
            QTest::keyClick(memo, Qt::Key_Z, Ctrl);
            QCOMPARE(memo->toPlainText(), text);
        }
        QCOMPARE(memo->CaretPosition(), 3);
        // Undoing back to the text as read makes it unmodified again; it is not enough for the
        // flag to be raised by an edit and stay.
        QVERIFY(!memo->IsModified());
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);  // nothing more to undo
        QCOMPARE(memo->toPlainText(), Text("one two"));

        QTest::keyClick(memo, Qt::Key_Y, Ctrl);
        QCOMPARE(memo->toPlainText(), Text("oneabc two"));
        QCOMPARE(memo->CaretPosition(), 6);
        // Ctrl+Shift+Z has to redo just as Ctrl+Y does, so the two keys are mixed in one walk
        // forward.
        QTest::keyClick(memo, Qt::Key_Z, CtrlShift);
        QCOMPARE(memo->toPlainText(), Text("oneab two"));
        QTest::keyClick(memo, Qt::Key_Y, Ctrl);
        QTest::keyClick(memo, Qt::Key_Y, Ctrl);
        QCOMPARE(memo->toPlainText(), Text("oneab\nde two"));
        QCOMPARE(memo->CaretPosition(), 8);
        QVERIFY(memo->IsModified());
    }

    // As in Qt's own control, each run is undone at once, across pieces; here across lines too,
    // where Qt's own control starts a new step. Undone, a run of Delete past its first piece
    // leaves the caret at its start, where Qt's own control selects what comes back.
    void RunsOfBackspaceOrDeleteAreOneUndoStep_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<bool>("likeQt");
        const QString lines = Text("one two three\nfour five");
        const auto repeated = [](Qt::Key key, int times) {
            QTestEventList events;
            for (int i = 0; i < times; ++i) events.addKeyClick(key);
            return events;
        };
        QTest::newRow("backspace") << lines << 9 << repeated(Qt::Key_Backspace, 3) << true;
        QTest::newRow("delete") << lines << 4 << repeated(Qt::Key_Delete, 3) << true;
        // Four presses delete 12 to 16, which takes in the break at 13. The run is one step
        // although two lines change and one of them goes.
        QTest::newRow("backspace over a line's start") << lines << 16 << repeated(Qt::Key_Backspace, 4) << false;
        QTest::newRow("delete over a line's end") << lines << 11 << repeated(Qt::Key_Delete, 4) << false;
        // Pieces hold 1024 of these letters, so 40 presses back from 1040 to 1000 cross the place
        // where two pieces meet. Delete in the next row crosses it forward, from 1000.
        QTest::newRow("backspace over a piece's start") << QString(3000, u'x') << 1040 << repeated(Qt::Key_Backspace, 40) << true;
        QTest::newRow("delete over a piece's end") << QString(3000, u'x') << 1000 << repeated(Qt::Key_Delete, 40) << false;
    }

    void RunsOfBackspaceOrDeleteAreOneUndoStep()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QTestEventList, keys);
        QFETCH(bool, likeQt);
        Load(text);
        memo->SetSelection(start, start);
        keys.simulate(memo);
        const QString edited = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);
        QCOMPARE(memo->toPlainText(), text);
        // The bytes have to come back too, and not just the characters shown.
        QCOMPARE(memo->Text(), *Bytes(text));
        QTest::keyClick(memo, Qt::Key_Y, Ctrl);
        QCOMPARE(memo->toPlainText(), edited);
        if (!likeQt) return;

        LoadPlain(text, start, start);
        keys.simulate(plain);
        QCOMPARE(plain->toPlainText(), edited);
        QTest::keyClick(plain, Qt::Key_Z, Ctrl);
        // The memo was redone above, so it is undone once more to stand where Qt's control stands
        // before the carets are compared.
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);
        QCOMPARE(plain->toPlainText(), text);
        QCOMPARE(memo->CaretPosition(), plain->textCursor().position());
    }

    void TypingElsewhereIsAStepOfItsOwn()
    {
        Load(Text("one two"));
        memo->SetSelection(3, 3);
        QTest::keyClicks(memo, "ab");
        // Moving the caret ends the run of typing. "cd" is then a step of its own, though it is
        // typed like "ab" and no other edit lies between.
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClicks(memo, "cd");
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);
        QCOMPARE(memo->toPlainText(), Text("oneab two"));
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);
        QCOMPARE(memo->toPlainText(), Text("one two"));
    }

    // Each report, applied to a copy of the text as it stood, gives the text as it now stands.
    void EveryChangeIsReportedWithItsPlace()
    {
        Load(Text("one two\nthree"));
        QString shadow = memo->toPlainText();
        int reports = 0;
        // The text has already changed when the report comes, so what was added is read from the
        // memo at the place reported. What was removed is known by its length alone, cut from the
        // copy.
        connect(memo, &TMemo::ContentsChange, this, [&](const TextChange& change) {
            const QString now = memo->toPlainText();
            shadow.replace(int(change.from), int(change.removed), now.mid(int(change.from), int(change.added)));
            QCOMPARE(shadow, now);
            ++reports;
        });
        memo->SetSelection(3, 3);
        QTest::keyClicks(memo, "ab");  // merged into one step
        // The selection crosses the line break, so the Return both removes text and adds it, in
        // one report.
        memo->SetSelection(2, 10);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Backspace);
        memo->insertPlainText(Text("x\ny"));
        for (int step = 0; step < 4; ++step) memo->undo();
        QCOMPARE(memo->toPlainText(), Text("one two\nthree"));
        for (int step = 0; step < 4; ++step) memo->redo();
        QCOMPARE(shadow, memo->toPlainText());
        // Typing reports each letter, 2, though the letters merge into one step; Return, Backspace
        // and the insertion report one each, 3 more. Then four steps undone and four redone give
        // 8, and 13 in all.
        QCOMPARE(reports, 13);
    }

    void UndoTypingOverASelectionBringsItBack()
    {
        Load(Text("one two"));
        memo->SetSelection(1, 5);
        // The X takes the selection's place and the Y joins its step, so one undo brings back "ne
        // t". The caret then stands after the text brought back, at 5.
        QTest::keyClicks(memo, "XY");
        QCOMPARE(memo->toPlainText(), Text("oXYwo"));
        memo->undo();
        QCOMPARE(memo->toPlainText(), Text("one two"));
        QCOMPARE(memo->CaretPosition(), 5);
        memo->redo();
        QCOMPARE(memo->toPlainText(), Text("oXYwo"));
        QCOMPARE(memo->CaretPosition(), 3);
    }

    // Undone, an edit leaves the caret after the text it brings back, nothing selected, as in
    // Qt's own text control.
    void UndoLeavesTheCaretWhereQtsOwnControlDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QTestEventList>("keys");
        const QString lines = Text("line1\nline2\nline3");
        // The same six characters selected downwards and, in the next row, upwards: an undo
        // forgets which way they were selected and leaves the caret after them in both.
        QTest::newRow("enter over a line") << lines << 0 << 6 << Keys({{Qt::Key_Return, None}});
        QTest::newRow("enter over a line selected upwards") << lines << 6 << 0 << Keys({{Qt::Key_Return, None}});
        // The caret stands at the end of "line2 long", 6 + 10 = 16, and the six presses take it to
        // 10. Undone as one step, the run comes back whole.
        QTest::newRow("six backspaces") << Text("line1\nline2 long\nline3") << 16 << 16
                                        << Keys({{Qt::Key_Backspace, None}, {Qt::Key_Backspace, None}, {Qt::Key_Backspace, None},
                                               {Qt::Key_Backspace, None}, {Qt::Key_Backspace, None}, {Qt::Key_Backspace, None}});
        QTest::newRow("typing over a selection") << lines << 1 << 9 << Typed(Text("XY"));
        QTest::newRow("typing") << lines << 3 << 3 << Typed(Text("abc"));
        QTest::newRow("delete over a selection") << lines << 2 << 8 << Keys({{Qt::Key_Delete, None}});
    }

    void UndoLeavesTheCaretWhereQtsOwnControlDoes()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QTestEventList, keys);
        Load(text);
        memo->SetSelection(anchor, caret);
        LoadPlain(text, anchor, caret);
        keys.simulate(memo);
        keys.simulate(plain);
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);
        QTest::keyClick(plain, Qt::Key_Z, Ctrl);
        QCOMPARE(memo->toPlainText(), text);
        QCOMPARE(plain->toPlainText(), text);
        QCOMPARE(memo->AnchorPosition(), plain->textCursor().anchor());
        QCOMPARE(memo->CaretPosition(), plain->textCursor().position());
    }

    // The line holds 87 9A (∵ in NEC row 13), which the encoder writes as 81 E6.
    void UndoBringsBackTheBytesAsRead()
    {
        // The second line holds ED 40, which the encoder writes as FA 5C. An edited line is
        // written anew and changes its bytes, so undo cannot get them by encoding and has to keep
        // what was read.
        const std::string bytes = "\x87\x9A x\r\n\xED\x40\r\nlast";
        QVERIFY(memo->ReplaceText(std::string(bytes)));
        QVERIFY(!memo->IsModified());
        memo->SetSelection(3, 3);
        QTest::keyClicks(memo, "yz");
        QTest::keyClick(memo, Qt::Key_Down);
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClicks(memo, "!");
        // Both edited lines have the encoder's bytes, while the untouched last line keeps its own
        // and still has no break after it.
        QCOMPARE(memo->Text(), std::string("\x81\xE6 xyz\r\n\xFA\x5C!\r\nlast"));
        QVERIFY(memo->IsModified());

        memo->undo();
        // The second line's own bytes are back while the first is still as edited: each step
        // restores what it replaced, no more.
        QCOMPARE(memo->Text(), std::string("\x81\xE6 xyz\r\n\xED\x40\r\nlast"));
        memo->undo();
        QCOMPARE(memo->Text(), bytes);
        QVERIFY(memo->Holds(bytes));
        QVERIFY(!memo->IsModified());
        QCOMPARE(memo->TextLength(), bytes.size());

        memo->redo();
        QVERIFY(memo->IsModified());
        // The text as it now stands, redone, becomes the one that counts as unmodified. Undoing
        // from here therefore makes it modified, even though the bytes are again those read at
        // first, and redoing clears it.
        memo->SetUnmodified();
        QVERIFY(!memo->IsModified());
        memo->undo();
        QVERIFY(memo->IsModified());
        QCOMPARE(memo->Text(), bytes);
        memo->redo();
        QVERIFY(!memo->IsModified());
    }

    void ReadingATextStartsAFreshHistory()
    {
        Load(Text("one"));
        QTest::keyClicks(memo, "ab");
        // The new text must not be undone into the old one: the Ctrl+Z below has nothing to take
        // back.
        Load(Text("two"));
        QVERIFY(!memo->IsModified());
        QTest::keyClick(memo, Qt::Key_Z, Ctrl);
        QCOMPARE(memo->toPlainText(), Text("two"));
    }

    // Input methods ----------------------------------------------------------------------------

    void PreeditShowsButStaysOutOfTheTextAndTheHistory()
    {
        Load(Text("ab"));
        memo->SetSelection(1, 1);
        const QImage before = memo->viewport()->grab().toImage();
        const QRect caretBefore = CaretRectangle();

        QTextCharFormat underline;
        underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        // The preedit is three wide characters, underlined, with its own caret after the second.
        // The length 1 given with the cursor asks for it to be shown.
        QInputMethodEvent composing(
            Text("にほん"), {{QInputMethodEvent::TextFormat, 0, 3, underline}, {QInputMethodEvent::Cursor, 2, 1, {}}});
        // Listens from before the event, as the signal would otherwise be missed. The lines after
        // it show that composing moves the caret on the screen and changes neither the text, its
        // bytes, the caret's offset nor the modified state.
        QSignalSpy moved(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
        QApplication::sendEvent(memo, &composing);
        QVERIFY(!moved.isEmpty());  // the candidate window follows the preedit's caret
        QCOMPARE(memo->toPlainText(), Text("ab"));
        QCOMPARE(memo->Text(), std::string("ab"));
        QCOMPARE(memo->CaretPosition(), 1);
        QVERIFY(!memo->IsModified());
        QCOMPARE(CaretRectangle().x(), caretBefore.x() + 2 * 2 * charWidth);  // after two wide characters of the preedit
        QTRY_VERIFY(memo->viewport()->grab().toImage() != before);

        QInputMethodEvent commit;
        commit.setCommitString(Text("日本"));
        QApplication::sendEvent(memo, &commit);
        QCOMPARE(memo->toPlainText(), Text("a日本b"));
        QCOMPARE(memo->CaretPosition(), 3);
        QCOMPARE(memo->Text(),
            std::string("a\x93\xFA\x96\x7B"
                        "b"));
        // The committed text is two wide characters, so the caret stands four ASCII widths to the
        // right of where composing began. The third character of the preedit has to be gone.
        QCOMPARE(CaretRectangle().x(), caretBefore.x() + 2 * 2 * charWidth);
        QTRY_COMPARE(memo->viewport()->grab().toImage().copy(0, 0, memo->viewport()->width(), rowHeight + Margin).isNull(), false);

        // One undo takes the commit out; the preedit before it left no step of its own behind.
        memo->undo();
        QCOMPARE(memo->toPlainText(), Text("ab"));
        QVERIFY(!memo->IsModified());
    }

    void PreeditCommitIsOneStepBesideTyping()
    {
        Load(Text("ab"));
        memo->SetSelection(2, 2);
        QTest::keyClicks(memo, "cd");
        QInputMethodEvent composing(Text("か"), {});
        QApplication::sendEvent(memo, &composing);
        QInputMethodEvent commit;
        commit.setCommitString(Text("蚊"));
        QApplication::sendEvent(memo, &commit);
        QTest::keyClicks(memo, "ef");
        QCOMPARE(memo->toPlainText(), Text("abcd蚊ef"));
        // "ef" goes first, then the committed character, and "cd" is left. The commit joined
        // neither the typing before it nor that after it.
        memo->undo();
        QCOMPARE(memo->toPlainText(), Text("abcd蚊"));
        memo->undo();
        QCOMPARE(memo->toPlainText(), Text("abcd"));
    }

    void CommitReplacesTextAroundTheCaret()
    {
        Load(Text("abc\nxyz"));
        memo->SetSelection(6, 6);
        QInputMethodEvent commit;
        // Replaces two characters starting one before the caret: from 6 that is offsets 5 and 6,
        // "yz". The caret ends after the Q, at 6.
        commit.setCommitString(Text("Q"), -1, 2);
        QApplication::sendEvent(memo, &commit);
        QCOMPARE(memo->toPlainText(), Text("abc\nxQ"));
        QCOMPARE(memo->CaretPosition(), 6);
    }

    void CommitNeverPartsASurrogatePair()
    {
        Load(Text("a😀b"));
        memo->SetSelection(2, 2);  // within the pair: the caret goes before it
        QCOMPARE(memo->CaretPosition(), 1);
        memo->SetSelection(3, 3);
        QInputMethodEvent commit;
        // From 3 the range asked for is offset 2 alone. Removing just that would leave half a
        // character behind, so the range widens to the whole pair and "axb" comes out.
        commit.setCommitString(Text("x"), -1, 1);  // the pair's second half only
        QApplication::sendEvent(memo, &commit);
        QCOMPARE(memo->toPlainText(), Text("axb"));
    }

    // Without an input method to commit it, a click drops the preedit and lands in the text.
    void ClickWhileComposingLandsInTheText()
    {
        Load(Text("abcdef"));
        memo->SetSelection(1, 1);
        QInputMethodEvent composing(Text("にほん"), {});
        QApplication::sendEvent(memo, &composing);
        // The preedit takes six columns after the "a" while it shows, so column 5 lies on it. The
        // click ends composing and counts in the text without it, where column 5 is offset 5.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, At(0, 5));
        QCOMPARE(memo->CaretPosition(), 5);
        QCOMPARE(memo->toPlainText(), Text("abcdef"));
        QCOMPARE(CaretRectangle().x(), memo->viewport()->x() + Margin + 5 * charWidth);
    }

    void AnEmptyPreeditEndsComposing()
    {
        Load(Text("ab"));
        memo->SetSelection(1, 1);
        QInputMethodEvent composing(Text("か"), {});
        QApplication::sendEvent(memo, &composing);
        // An event with neither preedit nor commit is how an input method gives up composing. The
        // caret goes back to its place after the "a", and the text is not counted as modified.
        QInputMethodEvent cancel(QString(), {});
        QApplication::sendEvent(memo, &cancel);
        QCOMPARE(memo->toPlainText(), Text("ab"));
        QCOMPARE(CaretRectangle().x(), memo->viewport()->x() + Margin + charWidth);
        QVERIFY(!memo->IsModified());
    }

    void InputMethodsAreAnswered()
    {
        Load(Text("one two three\nfour five\n\nsix"));
        memo->SetSelection(16, 19);
        QCOMPARE(Query(Qt::ImEnabled).toBool(), true);
        QCOMPARE(Query(Qt::ImSurroundingText).toString(), Text("four five"));
        // The second line starts at 14, so the caret at 19 is told as 5 and the anchor at 16 as 2.
        // The text around is the caret's line alone, and what stands before and after is cut at
        // the caret.
        QCOMPARE(Query(Qt::ImCursorPosition).toInt(), 5);
        QCOMPARE(Query(Qt::ImAnchorPosition).toInt(), 2);
        QCOMPARE(Query(Qt::ImCurrentSelection).toString(), Text("ur "));
        QCOMPARE(Query(Qt::ImTextBeforeCursor).toString(), Text("four "));
        QCOMPARE(Query(Qt::ImTextAfterCursor).toString(), Text("five"));
        QCOMPARE(qvariant_cast<QFont>(Query(Qt::ImFont)), memo->font());

        // The caret's rectangle, in the editor's coordinates, moves with the caret.
        const QRect rect = CaretRectangle();
        QVERIFY(rect.width() >= 1);
        QCOMPARE(rect.height(), rowHeight);
        // The view's own place is added because the answer counts from the editor's corner, frame
        // included. Input methods place their window by it, so a rectangle counted from the
        // viewport would be off by the frame.
        QCOMPARE(rect.topLeft(), memo->viewport()->pos() + QPoint(Margin + 5 * charWidth, Margin + rowHeight));
        memo->SetSelection(19, 19);
        QTest::keyClick(memo, Qt::Key_Right);
        QCOMPARE(CaretRectangle().topLeft(), rect.topLeft() + QPoint(charWidth, 0));
        // The line below is empty, so the caret changes its column as well; just its top is
        // compared, one row lower.
        QTest::keyClick(memo, Qt::Key_Down);
        QCOMPARE(CaretRectangle().top(), rect.top() + rowHeight);
    }

    // Places are told relative to the caret's line, wherever the anchor is; a disabled editor
    // takes no input.
    void InputMethodsAreAnsweredAsByQtsOwnControl_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("a selection in the line") << 16 << 19 << true;
        QTest::newRow("from a line before") << 2 << 17 << true;
        QTest::newRow("to a line after") << 26 << 16 << true;
        QTest::newRow("disabled") << 16 << 19 << false;
    }

    void InputMethodsAreAnsweredAsByQtsOwnControl()
    {
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(bool, enabled);
        const QString text = Text("one two three\nfour five\n\nsix");
        Load(text);
        memo->SetSelection(anchor, caret);
        LoadPlain(text, anchor, caret);
        memo->setEnabled(enabled);
        plain->setEnabled(enabled);
        for (const Qt::InputMethodQuery query : {Qt::ImEnabled, Qt::ImSurroundingText, Qt::ImCursorPosition, Qt::ImAnchorPosition}) {
            // Qt's control is asked by the same event as the memo. Its answer is what is expected,
            // so the table needs no numbers for an anchor outside the caret's line.
            QInputMethodQueryEvent event(query);
            QApplication::sendEvent(plain, &event);
            QCOMPARE(Query(query), event.value(query));
        }
    }

    // An input method may select text in the caret's line, counted from the line's start.
    void InputMethodsSelectAsInQtsOwnControl_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        // Counted from 14, the start of the caret's line, this selects 19 to 23. The next row has
        // a negative length and puts the caret before the anchor, from 18 to 15.
        QTest::newRow("a word") << QString() << 5 << 4;
        QTest::newRow("backwards") << QString() << 4 << -3;
        // The commit goes in first and the selection is counted in the line as it then stands; so
        // 0 and 2 mean the line's first two characters, and not "ab".
        QTest::newRow("after a commit") << Text("ab") << 0 << 2;
    }

    void InputMethodsSelectAsInQtsOwnControl()
    {
        QFETCH(QString, commit);
        QFETCH(int, start);
        QFETCH(int, length);
        const QString text = Text("one two three\nfour five\n\nsix");
        Load(text);
        memo->SetSelection(16, 16);
        LoadPlain(text, 16, 16);
        for (QWidget* editor : {static_cast<QWidget*>(memo), static_cast<QWidget*>(plain)}) {
            QInputMethodEvent event(QString(), {{QInputMethodEvent::Selection, start, length, {}}});
            event.setCommitString(commit);
            QApplication::sendEvent(editor, &event);
        }
        QCOMPARE(memo->toPlainText(), plain->toPlainText());
        QCOMPARE(memo->AnchorPosition(), plain->textCursor().anchor());
        QCOMPARE(memo->CaretPosition(), plain->textCursor().position());
    }

    void InputMethodsHearOfEveryMoveOfTheCaretRectangle()
    {
        QString lines;
        for (int line = 0; line < 40; ++line) lines += QStringLiteral("line %1\n").arg(line);
        Load(lines);
        memo->SetSelection(7 * 5, 7 * 5);
        const QRect rect = CaretRectangle();
        QSignalSpy moved(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);

        // The caret's offset does not change here, but its rectangle moves up by two rows. An
        // input method not told so would leave its window where the caret was.
        memo->verticalScrollBar()->setValue(2);
        QCOMPARE(CaretRectangle(), rect.translated(0, -2 * rowHeight));
        QVERIFY(!moved.isEmpty());

        moved.clear();
        Wheel(-120);
        // 120 is one notch of a wheel, which scrolls as many rows as the desktop's setting says.
        // The setting is read and not assumed.
        QCOMPARE(memo->verticalScrollBar()->value(), 2 + QApplication::wheelScrollLines());
        QCOMPARE(CaretRectangle(), rect.translated(0, -(2 + QApplication::wheelScrollLines()) * rowHeight));
        QVERIFY(!moved.isEmpty());

        moved.clear();
        QTest::keyClick(memo, Qt::Key_Right, Shift);
        QVERIFY(!moved.isEmpty());
    }

    // Clipboard and menu -----------------------------------------------------------------------

    // Bytes as written: a line break takes two, a Japanese character two, a byte mark one.
    void EditsPastTheCapacityAreRefusedWhole()
    {
        Load(Text("abc\ndef"));  // 8 bytes
        memo->LowerCapacity(12);
        QStringList reported;
        // A refusal arrives as an exception pointer, which has to be thrown again to read its
        // message. An exception of a kind not caught here would leave the handler and fail the
        // test.
        connect(memo, &TMemo::Failed, this, [&reported](const std::exception_ptr& failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const Exception& refused) {
                reported << QString::fromStdString(refused.Message());
            }
        });
        // What holds after each refused edit: text and caret as before, and exactly one report.
        // The report is waited for, as it need not come within the edit itself. The list is
        // cleared so that the next refusal is counted afresh.
        const auto refused = [&](const QString& text, int caret) {
            QCOMPARE(memo->toPlainText(), text);
            QCOMPARE(memo->CaretPosition(), caret);
            QTRY_COMPARE(reported, QStringList{Text("文字列の大きさがメモの制限を越えました")});
            reported.clear();
        };

        memo->SetSelection(3, 3);
        QTest::keyClicks(memo, "x");  // 9
        QGuiApplication::clipboard()->setText(Text("1\n2"));
        // Pasting "1", a break and "2" takes 1 + 2 + 1 bytes, which makes 13 of 12. Nothing of it
        // goes in, though the first characters would have fitted.
        QTest::keyClick(memo, Qt::Key_V, Ctrl);  // 13
        refused(Text("abcx\ndef"), 4);
        QTest::keyClick(memo, Qt::Key_Return);  // 11
        QTest::keyClicks(memo, "y");  // 12, the most it takes
        QCOMPARE(memo->TextLength(), 12u);
        QTest::keyClicks(memo, "z");
        refused(Text("abcx\ny\ndef"), 6);
        // A wide character is refused as typed text here and as a commit below: each way into the
        // text has to hold to the limit.
        QKeyEvent wide(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Text("日"));
        QApplication::sendEvent(memo, &wide);
        refused(Text("abcx\ny\ndef"), 6);
        QInputMethodEvent commit;
        commit.setCommitString(Text("本"));
        QApplication::sendEvent(memo, &commit);
        refused(Text("abcx\ny\ndef"), 6);

        // In place of a selection, what fits goes in; a byte mark takes one byte.
        memo->SetSelection(0, 3);
        // The three bytes of "abc" are freed first, and the wide character and the mark take 2 +
        // 1, so the text is at 12 again. Were the selection not reckoned with, this would be
        // refused.
        memo->insertPlainText(Text("日") + ByteMark(0x80));
        QCOMPARE(memo->toPlainText(), Text("日") + ByteMark(0x80) + Text("x\ny\ndef"));
        QCOMPARE(memo->TextLength(), 12u);
        memo->insertPlainText(Text("q"));
        refused(Text("日") + ByteMark(0x80) + Text("x\ny\ndef"), 2);
        // Reading a text holds to the same limit: 13 bytes are turned down by the return value, 12
        // are taken.
        QVERIFY(!memo->ReplaceText(std::string(13, 'a')));
        QVERIFY(memo->ReplaceText(std::string(12, 'a')));

        // Undo and redo of what was taken stay as they were.
        Load(Text("ab"));
        memo->SetSelection(2, 2);
        // Nine letters bring the text to 11 bytes. Of the next two the "l" is the twelfth, and the
        // "m" is refused without ending or spoiling the step the others are in.
        QTest::keyClicks(memo, "cdefghijk");
        QTest::keyClicks(memo, "lm");
        refused(Text("abcdefghijkl"), 12);
        memo->undo();
        QCOMPARE(memo->toPlainText(), Text("ab"));
        memo->redo();
        QCOMPARE(memo->toPlainText(), Text("abcdefghijkl"));
        QVERIFY(reported.isEmpty());
    }

    void PastedLineBreaksBecomeLines()
    {
        Load(Text("ab"));
        memo->SetSelection(1, 1);
        // Holds the breaks LF, CR LF, CR, U+2028 and U+2029. Each becomes one break, CR LF as
        // well, so six lines come out, and they are stored with CR LF. The caret ends at 1 + 11 =
        // 12.
        QGuiApplication::clipboard()->setText(Text("1\n2\r\n3\r4\u20285\u20296"));
        QTest::keyClick(memo, Qt::Key_V, Ctrl);
        QCOMPARE(memo->toPlainText(), Text("a1\n2\n3\n4\n5\n6b"));
        QCOMPARE(memo->Text(), std::string("a1\r\n2\r\n3\r\n4\r\n5\r\n6b"));
        QCOMPARE(memo->CaretPosition(), 12);
        memo->undo();
        QCOMPARE(memo->toPlainText(), Text("ab"));
    }

    void ClipboardKeysCutCopyAndPaste()
    {
        Load(Text("one two"));
        memo->SetSelection(0, 3);
        QTest::keyClick(memo, Qt::Key_C, Ctrl);
        QCOMPARE(QGuiApplication::clipboard()->text(), Text("one"));
        memo->SetSelection(4, 7);
        QTest::keyClick(memo, Qt::Key_X, Ctrl);
        QCOMPARE(QGuiApplication::clipboard()->text(), Text("two"));
        QCOMPARE(memo->toPlainText(), Text("one "));
        // The older keys have to work as well: Shift+Insert pastes, Ctrl+Insert copies and
        // Shift+Delete cuts.
        QTest::keyClick(memo, Qt::Key_Insert, Shift);
        QCOMPARE(memo->toPlainText(), Text("one two"));
        memo->SetSelection(0, 1);
        QTest::keyClick(memo, Qt::Key_Insert, Ctrl);
        QCOMPARE(QGuiApplication::clipboard()->text(), Text("o"));
        QTest::keyClick(memo, Qt::Key_Delete, Shift);
        QCOMPARE(memo->toPlainText(), Text("ne two"));
        QTest::keyClick(memo, Qt::Key_A, Ctrl);
        QCOMPARE(memo->SelectedText(), Text("ne two"));
    }

    // Copied text is offered in every form Qt's own control offers, with the same bytes in each,
    // and as UTF-8 text by name too (which GTK programs ask for); a byte mark goes as its
    // private-use character.
    void CopiedTextIsOfferedInTheFormsOfQtsOwnControlAndAsUtf8()
    {
        // Two Japanese characters, signs that HTML has to escape, a line with one stray byte, and
        // signs Markdown gives a meaning. Each could come out differently in one of the forms
        // offered.
        const QByteArray bytes("\x8a\xbf\x8e\x9a <a&b>\r\n\xa0\r\n*x*", 18);
        QVERIFY(memo->ReplaceText(bytes.toStdString()));
        QTest::keyClick(memo, Qt::Key_A, Ctrl);
        QTest::keyClick(memo, Qt::Key_C, Ctrl);
        const QMimeData* ours = QGuiApplication::clipboard()->mimeData();
        const QString text = Text("漢字 <a&b>\n") + QChar(0xF7A0) + Text("\n*x*");
        QCOMPARE(ours->text(), text);
        QCOMPARE(ours->data(QStringLiteral("text/plain;charset=utf-8")), text.toUtf8());

        LoadPlain(text, 0, static_cast<int>(text.size()));
        plain->copy();
        const QMimeData* qts = QGuiApplication::clipboard()->mimeData();
        const QStringList qtsFormats = qts->formats();
        // The forms are copied out now, since the clipboard's data is replaced by the memo's copy
        // below. The pointer to Qt's data must not be used after that, and the memo's is fetched
        // anew for the same reason.
        QList<QByteArray> forms;
        for (const QString& format : qtsFormats) forms += qts->data(format);

        memo->copy();
        ours = QGuiApplication::clipboard()->mimeData();
        QStringList formats = qtsFormats;
        // The one form added stands second. Comparing the lists in order matters, because programs
        // often take the first form they know.
        formats.insert(1, QStringLiteral("text/plain;charset=utf-8"));
        QCOMPARE(ours->formats(), formats);
        for (qsizetype i = 0; i < forms.size(); ++i) QCOMPARE(ours->data(qtsFormats.at(i)), forms.at(i));
    }

    // What was copied is pasted as it was copied, whatever became of the text since: edits, their
    // undoing, a new text.
    void TheClipboardKeepsTheTextAsCopied()
    {
        const QString read = Text("一行目\n\n") + QString(2500, u'x') + Text("\n末");  // more pieces than one
        QVERIFY(memo->ReplaceText(Bytes(read).value()));
        QTest::keyClick(memo, Qt::Key_A, Ctrl);
        QTest::keyClick(memo, Qt::Key_C, Ctrl);
        // The x's start at 5, so this takes out most of the first kilobyte and reaches across the
        // place where pieces meet. The clipboard still has to give what was read.
        memo->SetSelection(1, 2000);
        QTest::keyClicks(memo, "y");
        QCOMPARE(QGuiApplication::clipboard()->text(), read);

        memo->SetSelection(0, 6);
        QTest::keyClick(memo, Qt::Key_C, Ctrl);
        const QString copied = Text("一yxxxx");
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QTest::keyClicks(memo, "z");
        // The first undo takes back the "z" and brings back the six characters, the second takes
        // back the "y". Neither these nor the new text may reach what was copied.
        memo->undo();
        memo->undo();
        QCOMPARE(memo->toPlainText(), read);
        QVERIFY(memo->ReplaceText("new"));
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    void ContextMenuHasTheEntriesOfQtsOwnTextControl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clipboard");

        QTest::newRow("empty") << QString() << 0 << 0 << QString() << QString();
        QTest::newRow("text") << Text("ab") << 1 << 1 << QString() << QString();
        QTest::newRow("selection") << Text("ab") << 0 << 1 << QString() << QString();
        QTest::newRow("edited") << Text("ab") << 1 << 1 << Text("c") << QString();
        // In this table the character 1A stands for an undo; the loop in the test acts on it and
        // does not insert it. With it the menu is asked for when there is something to redo and
        // nothing to undo.
        QTest::newRow("edited and undone") << Text("ab") << 1 << 1 << Text("c\x1a") << QString();
        QTest::newRow("clipboard") << Text("ab") << 1 << 1 << QString() << Text("x");
    }

    void ContextMenuHasTheEntriesOfQtsOwnTextControl()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        QFETCH(QString, clipboard);

        // Set before either menu is made, as whether pasting is offered depends on the clipboard,
        // and both menus have to find it the same.
        QGuiApplication::clipboard()->setText(clipboard);
        Load(text);
        memo->SetSelection(anchor, caret);
        LoadPlain(text, anchor, caret);
        for (const QChar typedChar : typed) {
            if (typedChar == u'\x1a') {
                memo->undo();
                plain->undo();
                continue;
            }
            memo->insertPlainText(typedChar);
            plain->insertPlainText(typedChar);
        }
        const std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
        const std::unique_ptr<QMenu> expected(plain->createStandardContextMenu());
        QCOMPARE(Entries(*menu), Entries(*expected));
    }

    void ContextMenuIsInJapaneseWhereQtIs()
    {
        QTranslator japanese;
        QVERIFY(japanese.load(
            QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        // The entries' texts are translated when a menu is made, so the translator has to be
        // installed before both menus and can go as soon as they exist.
        QCoreApplication::installTranslator(&japanese);
        const std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
        const std::unique_ptr<QMenu> expected(plain->createStandardContextMenu());
        QCoreApplication::removeTranslator(&japanese);
        QCOMPARE(Entries(*menu), Entries(*expected));
        // Both menus would also be equal were both still in English, so the first entry is checked
        // not to be the English one.
        QVERIFY(!menu->actions().constFirst()->text().startsWith(Text("&Undo")));
    }

    void ContextMenuEntriesAct()
    {
        Load(Text("one two"));
        memo->SetSelection(0, 4);
        // Entry makes a new menu for each action, so whether an entry is enabled follows the text
        // and selection at that moment. An action that is disabled does nothing when triggered.
        Entry("edit-cut")->trigger();
        QCOMPARE(memo->toPlainText(), Text("two"));
        QCOMPARE(QGuiApplication::clipboard()->text(), Text("one "));
        Entry("edit-paste")->trigger();
        Entry("edit-paste")->trigger();
        QCOMPARE(memo->toPlainText(), Text("one one two"));
        Entry("edit-undo")->trigger();
        QCOMPARE(memo->toPlainText(), Text("one two"));
        Entry("edit-redo")->trigger();
        QCOMPARE(memo->toPlainText(), Text("one one two"));
        Entry("select-all")->trigger();
        QCOMPARE(memo->SelectedText(), Text("one one two"));
        Entry("edit-copy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), Text("one one two"));
        Entry("edit-delete")->trigger();
        QCOMPARE(memo->toPlainText(), QString());
    }

    void ContextMenuShowsOnRightClick()
    {
        Load(Text("ab"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, At(0, 1), memo->viewport()->mapToGlobal(At(0, 1)));
        QApplication::sendEvent(memo->viewport(), &event);
        // The menu opens as a child of the memo and does not block, so the test can look for it
        // and close it.
        QTRY_VERIFY(memo->findChild<QMenu*>() && memo->findChild<QMenu*>()->isVisible());
        memo->findChild<QMenu*>()->close();
    }

    // Showing ----------------------------------------------------------------------------------

    void ByteMarkIsARedBox()
    {
        Load(Text("a") + ByteMark(0x80) + Text("b"));
        memo->clearFocus();  // no caret in the picture
        const QImage image = memo->viewport()->grab().toImage();
        const QColor fill(255, 224, 224);
        const QColor border(176, 0, 0);
        // The box starts where the mark does, right of the letter before it, and spans the row.
        const int left = Margin + charWidth;
        // The box's left edge is one column of the border's red, two pixels of the row's height
        // allowed to differ at its ends.
        QVERIFY(CountOf(image, QRect(left, Margin, 1, rowHeight), border) >= rowHeight - 2);
        const QRect box(left, Margin, 3 * charWidth, rowHeight);
        QVERIFY(CountOf(image, box, fill) > charWidth * rowHeight / 2);
        // Nothing of the box may show left of where the mark begins, over the "a", nor, in the
        // next check, in the rows below.
        QCOMPARE(CountOf(image, QRect(0, 0, left, image.height()), fill) + CountOf(image, QRect(0, 0, left, image.height()), border), 0);
        QCOMPARE(CountOf(image, QRect(0, Margin + rowHeight, image.width(), image.height()), border), 0);
        // The byte in hexadecimal inside it, in the border's red.
        int hex = 0;
        // The two pixels inside the box's limits are left out to keep clear of the border. The
        // fill is redder than green by just 31, so a difference over 100 picks out the strokes of
        // the digits, softened edges excepted.
        for (int y = box.top() + 2; y < box.bottom() - 2; ++y) {
            for (int x = box.left() + 2; x < box.right() - 2; ++x)
                hex += image.pixelColor(x, y).red() > image.pixelColor(x, y).green() + 100 ? 1 : 0;
        }
        QVERIFY(hex > 10);
    }

    // Each box holds its two digits whole, so a box's edge is never drawn over by the next one's.
    void ByteMarkBoxesHoldTheirLabelsAtEveryFontSize()
    {
        Load(ByteMark(0x88) + ByteMark(0xFD) + ByteMark(0x80) + ByteMark(0xA0));
        memo->clearFocus();
        const QColor border(176, 0, 0);
        for (const int pixels : {8, 12, 16, 24, 36, 48}) {
            QFont font = FixedFont();
            font.setPixelSize(pixels);
            memo->setFont(font);
            const QImage image = memo->viewport()->grab().toImage();
            // The boxes' left edges: columns of the border's red at least most of a row high.
            QList<int> edges;
            for (int x = Margin; x < image.width() - Margin; ++x) {
                // Three quarters of the height is asked for and not the whole, which leaves room
                // for how the border is drawn at small sizes.
                if (CountOf(image, QRect(x, Margin, 1, QFontMetrics(font).height()), border) >= QFontMetrics(font).height() * 3 / 4)
                    edges << x;
            }
            // At least four: one left edge for each mark. Other red columns, such as a right edge,
            // may be counted too, so the number cannot be exact.
            QVERIFY2(edges.size() >= 4, qPrintable(QStringLiteral("%1 px: %2 edges").arg(pixels).arg(edges.size())));
        }
    }

    void SelectedLineEndsAreHighlighted()
    {
        Load(Text("ab\n\ncd"));
        // The selection takes in "b", the first line's break, the empty line's break and "c". Each
        // break shows as a highlighted space after its line, or an empty line in the selection
        // could not be seen.
        memo->SetSelection(1, 5);
        const QColor highlight = memo->palette().color(QPalette::Active, QPalette::Highlight);
        const QImage image = memo->viewport()->grab().toImage();
        const int space = QFontMetrics(FixedFont()).horizontalAdvance(u' ');
        QVERIFY(CountOf(image, QRect(Margin + 2 * charWidth, Margin, space, rowHeight), highlight) > space * rowHeight / 2);
        QVERIFY(CountOf(image, QRect(Margin, Margin + rowHeight, space, rowHeight), highlight) > space * rowHeight / 2);
        // The second column of the third row is "d", after the selection's end, and has none of
        // the highlight.
        QCOMPARE(CountOf(image, QRect(Margin + charWidth, Margin + 2 * rowHeight, charWidth, rowHeight), highlight), 0);
    }

    // The frame's inner margins stay the background's colour, however the rows are scrolled.
    void NothingIsDrawnInTheMargins()
    {
        QString lines;
        // Letters reaching below the line and an underscore, all selected, would show in a margin
        // if the rows were not cut off there.
        for (int line = 0; line < 40; ++line) lines += Text("gjpqy_ %1\n").arg(line);
        Load(lines);
        QTest::keyClick(memo, Qt::Key_A, Ctrl);
        const QColor base = memo->palette().color(QPalette::Active, QPalette::Base);
        // The bottom of the range is tried as well as its top, since the half row shown at an edge
        // is where text would spill into a margin.
        for (const int value : {0, 1, 5, memo->verticalScrollBar()->maximum()}) {
            memo->verticalScrollBar()->setValue(value);
            const QImage image = memo->viewport()->grab().toImage();
            const int height = image.height();
            const int width = image.width();
            for (const QRect margin : {QRect(0, 0, width, Margin), QRect(0, height - Margin, width, Margin), QRect(0, 0, Margin, height)})
                QCOMPARE(CountOf(image, margin, base), margin.width() * margin.height());
        }
    }

    void CaretBlinksWhileFocused()
    {
        Load(QString());
        // The rectangle counts from the editor's corner and the picture from the viewport's, so
        // the frame is taken off. The text is empty, so no letter can be taken for the caret.
        const QRect caret = CaretRectangle().translated(-memo->viewport()->pos());
        const QColor text = memo->palette().color(QPalette::Active, QPalette::Text);
        const auto shown = [&] { return CountOf(memo->viewport()->grab().toImage(), caret, text) >= caret.height() - 2; };
        QTRY_VERIFY(shown());
        QTRY_VERIFY(!shown());
        QTRY_VERIFY(shown());
        next->setFocus();
        QTRY_VERIFY(!shown());
        // A whole flash time takes in a phase when the caret would be shown. Still hidden after
        // it, the caret is off and not just between two blinks.
        QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
        QVERIFY(!shown());
    }

    // Without the focus the selection shows in the inactive colours, as in Qt's own control; an
    // editor asked to hide it hides it only while no window of the program is active (another
    // program has the focus), so that a match found from a dialog shows.
    void SelectionHidesOnlyWhileNoWindowOfTheProgramIsActive()
    {
        Load(Text("abc"));
        memo->SetSelection(0, 3);
        plain->setPlainText(QStringLiteral("abc"));
        plain->selectAll();
        const QRect text(Margin, Margin, 3 * charWidth, rowHeight);
        // Looks for the highlight colour of one group within the three letters. Asking by group
        // tells a selection drawn as active from one drawn as inactive.
        const auto drawn = [&](QAbstractScrollArea* editor, QPalette::ColorGroup group) {
            return CountOf(editor->viewport()->grab().toImage(), text, editor->palette().color(group, QPalette::Highlight)) > 0;
        };
        QTRY_VERIFY(drawn(memo, QPalette::Active));
        memo->SetHideSelection(true);
        // The focus goes to the line edit in the same window, so a window of the program is still
        // active and the selection stays, in the inactive colours, though the memo was asked to
        // hide it.
        next->setFocus();
        QVERIFY(drawn(plain, QPalette::Inactive));
        QTRY_VERIFY(drawn(memo, QPalette::Inactive));

        // Leaves the program with no active window, as when another program comes to the front.
        // Now the memo hides its selection, while Qt's control still shows its own.
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());
        QVERIFY(drawn(plain, QPalette::Inactive));
        QTRY_VERIFY(!drawn(memo, QPalette::Inactive));
        memo->SetHideSelection(false);
        QTRY_VERIFY(drawn(memo, QPalette::Inactive));
    }

    void TabMovesTheFocusOn()
    {
        Load(Text("ab"));
        QTest::keyClick(memo, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        QCOMPARE(memo->toPlainText(), Text("ab"));
        QTest::keyClick(next, Qt::Key_Backtab, Shift);
        QVERIFY(memo->hasFocus());
    }

    // Long lines wrap as one paragraph whatever pieces the editor keeps them in (a kilobyte
    // each, the first ending within a word here): every row, its ends, word moves and typing
    // that wraps the rows anew are as in Qt's own control.
    void LongLinesMoveAsInQtsOwnControl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wordsAsQt");  // Qt's own control parts Japanese words otherwise
        QString ascii;
        // Each word is 12 characters with its space. 85 of them end at 1020, so offset 1024, where
        // the first piece ends, lies four letters into the next word.
        for (int word = 0; ascii.size() < 5000; ++word) ascii += QStringLiteral("word%1split ").arg(word % 100, 2, 10, QChar(u'0'));
        QTest::newRow("ascii") << ascii.left(5000) << true;
        QTest::newRow("japanese") << QString(Text("日本語の長い行、カタカナ混じりの文章です。")).repeated(150).left(3000) << false;
        QTest::newRow("japanese in words") << QString(Text("日本語 の文 ")).repeated(600) << false;
    }

    void LongLinesMoveAsInQtsOwnControl()
    {
        QFETCH(QString, text);
        QFETCH(bool, wordsAsQt);
        Load(text);
        LoadPlain(text, 0, 0);
        QCOMPARE(memo->toPlainText(), text);
        // Presses a key in both editors and tells whether their carets agree. Both presses are
        // made before the comparison, so the editors stay in step even where the result is not
        // used.
        const auto both = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(memo, key, modifiers);
            QTest::keyClick(plain, key, modifiers);
            return memo->CaretPosition() == plain->textCursor().position();
        };
        const auto rowByRow = [&] {
            QTest::keyClick(memo, Qt::Key_Home, Ctrl);
            QTest::keyClick(plain, Qt::Key_Home, Ctrl);
            // The limit of 1000 rows keeps the test from hanging should the caret stop moving.
            // End, Home and Down are each compared, which finds a wrong wrap at the row where it
            // happens.
            for (int row = 0; memo->CaretPosition() < memo->toPlainText().size() && row < 1000; ++row) {
                QVERIFY2(both(Qt::Key_End), qPrintable(QString::number(row)));
                QVERIFY2(both(Qt::Key_Home), qPrintable(QString::number(row)));
                QVERIFY2(both(Qt::Key_Down), qPrintable(QString::number(row)));
            }
            QVERIFY(both(Qt::Key_End));
            QVERIFY(memo->viewport()->geometry().contains(CaretRectangle()));
            // Up on the first row leaves the caret where it is, which need not be column 0. The
            // limit then ends the loop, and the presses left over check that both carets stay.
            for (int row = 0; memo->CaretPosition() > 0 && row < 1000; ++row) QVERIFY2(both(Qt::Key_Up), qPrintable(QString::number(row)));
        };
        rowByRow();
        // Words across the pieces' meeting, both ways, never stopping where the pieces meet.
        memo->SetSelection(1000, 1000);
        LoadPlain(text, 1000, 1000);
        for (int word = 0; word < 8; ++word) {
            // The keys have to be pressed in either case, so the call stands before the "or": the
            // other way round neither caret would move where Japanese words are parted otherwise.
            QVERIFY(both(Qt::Key_Right, Ctrl) || !wordsAsQt);
            // The caret may be at 1024 only where a space comes just before, that is, where a word
            // starts there anyway.
            QVERIFY(memo->CaretPosition() != 1024 || text.at(1023).isSpace());
        }
        for (int word = 0; word < 8; ++word) {
            QVERIFY(both(Qt::Key_Left, Ctrl) || !wordsAsQt);
            QVERIFY(memo->CaretPosition() != 1024 || text.at(1023).isSpace());
        }
        if (wordsAsQt) {
            QVERIFY(both(Qt::Key_Backspace, Ctrl));
            QCOMPARE(memo->toPlainText(), plain->toPlainText());
        }

        // Typing in the first kilobyte, and near the end, wraps the rows anew, as one line.
        for (const int at : {100, static_cast<int>(text.size()) - 100}) {
            memo->SetSelection(at, at);
            QTextCursor cursor = plain->textCursor();
            // Sets just the position, with no selection, as was done for the memo, so both type at
            // the same place.
            cursor.setPosition(at);
            plain->setTextCursor(cursor);
            for (const QChar typed : Text("TYPED LETTERS 16")) {
                QTest::keyClicks(memo, typed);
                QTest::keyClicks(plain, typed);
            }
            // Leaves "TYPED LETTERS 1", so that a deletion too has to wrap the rows anew. The walk
            // over the rows then compares each of them.
            QTest::keyClick(memo, Qt::Key_Backspace);
            QTest::keyClick(plain, Qt::Key_Backspace);
            QCOMPARE(memo->toPlainText(), plain->toPlainText());
            rowByRow();
        }
        QCOMPARE(memo->Text(), *Bytes(plain->toPlainText()));
    }

    // Where the scroll bar is shown only as needed, it comes with text longer than the view and
    // goes with a text that fits, as Qt's own text control's does.
    void ScrollBarShownAsNeeded()
    {
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Whether a bar shows is settled by events still waiting after a change, so these are
        // handled before each look at it.
        QCoreApplication::processEvents();
        QVERIFY(!memo->verticalScrollBar()->isVisible());
        const QString lines = Text("x\n").repeated(2 * Rows);
        memo->insertPlainText(lines);
        plain->insertPlainText(lines);
        QCoreApplication::processEvents();
        QVERIFY(plain->verticalScrollBar()->isVisible());
        QVERIFY(memo->verticalScrollBar()->isVisible());
        Load(Text("x"));
        QCoreApplication::processEvents();
        QVERIFY(!memo->verticalScrollBar()->isVisible());
    }

    void ScrollBarFollowsTheText()
    {
        QString lines;
        for (int line = 0; line < 100; ++line) lines += QStringLiteral("line %1\n").arg(line);
        // Without the last break there are exactly 100 lines and no empty one after them.
        lines.chop(1);
        Load(lines);
        LoadPlain(lines, 0, 0);
        QScrollBar* bar = memo->verticalScrollBar();
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), plain->verticalScrollBar()->maximum());
        // A page is the ten whole rows; the half row is not counted, so a page moved by the bar
        // skips no row.
        QCOMPARE(bar->pageStep(), Rows);
        QCOMPARE(bar->value(), 0);

        QTest::keyClick(memo, Qt::Key_End, Ctrl);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(memo, Qt::Key_Home, Ctrl);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(memo, Qt::Key_PageDown);
        QCOMPARE(bar->value(), Rows);
        QTest::keyClick(memo, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);

        bar->setValue(30);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, At(0, 0));
        QCOMPARE(memo->CaretPosition(), 70 + 8 * 20);
        QCOMPARE(bar->value(), 30);

        Wheel(-120);
        QCOMPARE(bar->value(), 30 + QApplication::wheelScrollLines());
        Wheel(120);
        Wheel(120);
        // One notch down and two up leave the bar one notch above 30.
        QCOMPARE(bar->value(), 30 - QApplication::wheelScrollLines());
        // A fine wheel or a touchpad sends small steps, which add up.
        for (int step = 0; step < 8; ++step) Wheel(15);
        // Eight steps of 15 make 120, one notch. Were each step rounded to rows by itself, such
        // small ones could be lost.
        QCOMPARE(bar->value(), 30 - 2 * QApplication::wheelScrollLines());

        // Fewer lines, a shorter range.
        memo->SetSelection(70 + 8 * 40, static_cast<int>(lines.size()));
        QTest::keyClick(memo, Qt::Key_Delete);
        QCOMPARE(bar->maximum(), 51 - Rows);
        QCOMPARE(bar->value(), bar->maximum());
        Load(Text("a"));
        QCOMPARE(bar->maximum(), 0);
    }

    void ResizingWrapsTheTextAnew()
    {
        QString lines = Text("aaaa bbbb cccc dddd eeee ffff gggg\n");  // two rows, then one when wider
        for (int line = 1; line < 30; ++line) lines += QStringLiteral("line %1\n").arg(line);
        Load(lines);
        memo->SetSelection(2, 2);
        QTest::keyClick(memo, Qt::Key_End);
        QCOMPARE(memo->CaretPosition(), 19);
        const int maximum = memo->verticalScrollBar()->maximum();

        memo->resize(memo->width() + 20 * charWidth, memo->height() + 5 * rowHeight);
        QTest::keyClick(memo, Qt::Key_End);
        // The view is now 40 columns wide and the 34 characters fit in one row, so End goes to 34
        // and no longer to 19. Down then keeps to the short line's end, 35 + 6 = 41.
        QCOMPARE(memo->CaretPosition(), 34);
        QTest::keyClick(memo, Qt::Key_Down);
        QCOMPARE(memo->CaretPosition(), 41);
        QCOMPARE(memo->verticalScrollBar()->maximum(), maximum - 6);  // a row less, five more in view
        QCOMPARE(memo->verticalScrollBar()->pageStep(), Rows + 5);
    }

    // A line longer than 64 KiB is laid out in parts, each starting a row; the caret goes across
    // the parts as across rows, and by words as if they were one.
    void LinesTooLongToLayOutAtOnceGoOnInParts()
    {
        constexpr int Length = 64 * 1024 + 1000;
        // A thousand letters past 64 KiB, so that the line has to be laid out in more than one
        // part.
        Load(QString(Length, u'x'));
        // One letter repeated has no word boundary: its first part ends where a piece (1 KiB) ends,
        // and its rows go on across the cut as in the line laid out whole, every Columns letters.
        const int Part = static_cast<int>(PartEnd(memo->Store(), 0)) * 1024;
        QVERIFY(Part > 0 && Part < Length);
        // The start of the row that holds the offset six before the cut, rounded down to a
        // multiple of 20. Its neighbours are rows of the same length, whichever side of the cut
        // they lie on.
        const int rowStart = (Part - 6) / Columns * Columns;
        memo->SetSelection(Part - 6, Part - 6);
        QTest::keyClick(memo, Qt::Key_Home);
        QCOMPARE(memo->CaretPosition(), rowStart);
        QTest::keyClick(memo, Qt::Key_End);
        QCOMPARE(memo->CaretPosition(), rowStart + Columns);
        QTest::keyClick(memo, Qt::Key_Down);
        // The end of a row with no space is the start of the row below, as in Qt's own controls.
        QCOMPARE(memo->CaretPosition(), rowStart + 2 * Columns);
        QTest::keyClick(memo, Qt::Key_Home);
        QCOMPARE(memo->CaretPosition(), rowStart + 2 * Columns);
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(memo->CaretPosition(), rowStart + Columns);
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(memo->CaretPosition(), rowStart);
        QTest::keyClick(memo, Qt::Key_Right, Ctrl);
        // There is no space in the line, so the word ends where the line does. The parts are a
        // matter of layout and must not stop a move by words.
        QCOMPARE(memo->CaretPosition(), Length);  // one word, whatever parts hold it
        QTest::keyClick(memo, Qt::Key_Left, Ctrl);
        QCOMPARE(memo->CaretPosition(), 0);
        QTest::keyClick(memo, Qt::Key_End, Ctrl);
        QVERIFY(memo->viewport()->geometry().contains(CaretRectangle()));
        QTest::keyClick(memo, Qt::Key_Home, Ctrl);
        QTest::keyClick(memo, Qt::Key_PageDown);
        // As in Qt's own control, whose top margin goes once it scrolls: the caret comes to the second row in view.
        QCOMPARE(memo->CaretPosition(), (Rows + 1) * Columns);

        memo->SetSelection(Part - 6, Part - 6);
        // Typing just before the cut may move it. The text and the bytes are compared whole, as a
        // letter lost or doubled there would be easy to miss in the view.
        QTest::keyClicks(memo, "abc");
        QTest::keyClick(memo, Qt::Key_Backspace);
        QString expected = QString(Length, u'x');
        expected.insert(Part - 6, Text("ab"));
        QCOMPARE(memo->toPlainText(), expected);
        QCOMPARE(memo->Text(), *Bytes(expected));
    }

    void ScrollBarCountsRows()
    {
        // The first line fills 150 rows of 20 letters, the second 210 rows of 10 wide characters.
        // The bar has to count these rows and not the two lines.
        const QString text = QString(3000, u'x') + Text("\n") + QString(Text("日本語")).repeated(700);
        Load(text);
        LoadPlain(text, 0, 0);
        QScrollBar* bar = memo->verticalScrollBar();
        QScrollBar* expected = plain->verticalScrollBar();
        QCOMPARE(bar->maximum(), expected->maximum());
        QCOMPARE(bar->pageStep(), expected->pageStep());
        // The arrows move a row, the trough a page, the wheel three rows over the bar as over the text.
        QStyleOptionSlider option;
        // Describes the bar to its style so that the style can tell where the arrow and the trough
        // are; the places to click are then right for any style.
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = option.sliderValue = bar->value();
        const QRect add = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
        const QRect trough = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, add.center());
        QCOMPARE(bar->value(), 1);
        // With one row scrolled away the first offset in view is 20, still in the first line: the
        // bar's value counts rows within a line as well.
        QCOMPARE(memo->OffsetAt(At(0, 0)), Columns);
        QTest::mouseClick(bar, Qt::LeftButton, {}, trough.center());
        QCOMPARE(bar->value(), 1 + Rows);
        QCOMPARE(memo->OffsetAt(At(0, 0)), (1 + Rows) * Columns);
        QWheelEvent wheel(QPointF(bar->rect().center()), bar->mapToGlobal(QPointF(bar->rect().center())), {}, {0, -120}, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
        QCOMPARE(bar->value(), 1 + Rows + QApplication::wheelScrollLines());
        Wheel(-120);
        QCOMPARE(bar->value(), 1 + Rows + 2 * QApplication::wheelScrollLines());
        QCOMPARE(memo->OffsetAt(At(0, 0)), bar->value() * Columns);
        // Every row can be reached with the thumb, the last line's too.
        bar->setValue(bar->maximum());
        QTest::keyClick(memo, Qt::Key_End, Ctrl);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(memo->viewport()->geometry().contains(CaretRectangle()));
        bar->setValue(150);
        // Row 150 is the first of the second line, which starts at 3001, after the 3000 letters
        // and the break.
        QCOMPARE(memo->OffsetAt(At(0, 0)), 3001);
    }

    // A line too long to count at once is laid out on while the window is idle, so the scroll bar
    // comes to count its rows exactly (here more than estimated: words wrapped whole).
    void IdleTimeLaysOutTheTopLine()
    {
        // A word and its space take 14 columns, so a row of 20 holds one and the text takes 1500
        // rows. Reckoned by its 21000 characters alone it would take 1050.
        const QString text = QString(Text("abcdefghijklm ")).repeated(1500);
        Load(text);
        LoadPlain(text, 0, 0);
        QTRY_COMPARE(memo->verticalScrollBar()->maximum(), plain->verticalScrollBar()->maximum());
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        // At the end of the range the last whole row shows the last word, which starts 14 before
        // the text's end. A range too short would show an earlier one there.
        QCOMPARE(memo->OffsetAt(At(Rows - 1, 0)), static_cast<int>(text.size()) - 14);
    }

    // Where lines take more rows than estimated (words wrapped whole), scrolling up through them
    // counts each row on the thumb, and the first row comes to 0 with the range of all rows.
    void ScrollingUpCorrectsTheEstimatesAboveTheTop()
    {
        QString text;
        int rows = 1;  // one word a row
        for (int line = 0; line < 30; ++line) {
            // Two of these words need 23 columns, so each has a row of its own. The lines have 6
            // to 10 words, 240 in all, and "end" makes 241 rows.
            text += QStringLiteral("abcdefghijk ").repeated(6 + line % 5) + u'\n';
            rows += 6 + line % 5;
        }
        text += QStringLiteral("end");
        Load(text);
        QScrollBar* bar = memo->verticalScrollBar();
        QTest::keyClick(memo, Qt::Key_End, Ctrl);
        QCOMPARE(bar->value(), bar->maximum());
        // Going to the end must lay out just the last page. That the range is still too short
        // shows that the lines above are estimated, without which the rest would test nothing.
        QVERIFY(bar->maximum() < rows - Rows);  // the lines above the last page as estimated
        for (int up = 1; bar->value() > 0 && up < 1000; ++up) {
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            // The range itself may grow while the estimates above are corrected. The distance from
            // the end has to grow by exactly one a step, so the thumb never jumps over a row or
            // stands still.
            QCOMPARE(bar->maximum() - bar->value(), up);
        }
        QCOMPARE(memo->OffsetAt(At(0, 0)), 0);
        QCOMPARE(bar->maximum(), rows - Rows);
        // The thumb dragged anywhere shows the row it counts: the arrow then goes on from there.
        for (const int value : {37, 120, rows - Rows - 5}) {
            bar->setValue(value);
            // A step from the arrow starts from the row in view. Were the value set and the row
            // shown out of step, the bar would not come to the value plus one.
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QCOMPARE(bar->value(), value + 1);
        }
    }

    void ABigTextOpensAtOnce()
    {
        std::string line = Bytes(Text("日本語の行です、何度も繰り返します。 0123456789\n"))->c_str();
        std::string text;
        text.reserve(50 << 20);
        while (text.size() < (50u << 20)) text += line;
        // Taken before the text is moved into the memo, after which the string here can no longer
        // be asked for its size.
        const std::size_t size = text.size();

        QElapsedTimer timer;
        timer.start();
        QVERIFY(memo->ReplaceText(std::move(text)));
        memo->viewport()->repaint();
        // The end is shown and typed at within the time measured, so it does not help to put off
        // laying out or reading the text until it is first needed.
        QTest::keyClick(memo, Qt::Key_End, Ctrl);
        QTest::keyClicks(memo, "end");
        memo->viewport()->repaint();
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QCOMPARE(memo->TextLength(), size + 3);
    }

private:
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
        // Moves must leave the text as it was, whichever keys the row holds.
        QCOMPARE(memo->toPlainText(), text);
        QCOMPARE(memo->AnchorPosition(), anchor);
        QCOMPARE(memo->CaretPosition(), caret);
        if (!likeQt) return;

        // Qt's own text control, the same size in the same font, agrees.
        LoadPlain(text, start, start);
        keys.simulate(plain);
        QCOMPARE(plain->textCursor().anchor(), anchor);
        QCOMPARE(plain->textCursor().position(), caret);
    }

    // A place in the view: the middle of a row, at the left edge of a column of ASCII characters.
    QPoint At(int row, int column) const { return {Margin + column * charWidth + 1, Margin + row * rowHeight + rowHeight / 2}; }

    // A place in rows and columns, as At takes them, so that tables can write {1, 3}, or {1, 3,
    // Shift} for a click with a key held.
    struct Click {
        int row;
        int column;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    QTestEventList Clicks(std::initializer_list<Click> clicks) const
    {
        QTestEventList events;
        // Clicks go to different places in the tables, so that two in a row are not taken for a
        // double click.
        for (const Click& click : clicks) events.addMouseClick(Qt::LeftButton, click.modifiers, At(click.row, click.column));
        return events;
    }
    QTestEventList Drag(Click from, Click to) const
    {
        // The button is held from the press to the release with one move between, which goes
        // straight to the end point.
        QTestEventList events;
        events.addMousePress(Qt::LeftButton, {}, At(from.row, from.column));
        events.addMouseMove(At(to.row, to.column));
        events.addMouseRelease(Qt::LeftButton, {}, At(to.row, to.column));
        return events;
    }
    // As the window system sends them: press, release, double click, release.
    QTestEventList DoubleClick(Click at, int right = 0) const
    {
        // The extra pixels go to the right of the column's left edge; half a character's width
        // reaches a letter's right half.
        const QPoint point = At(at.row, at.column) + QPoint(right, 0);
        QTestEventList events;
        events.addMouseClick(Qt::LeftButton, {}, point);
        events.addMouseDClick(Qt::LeftButton, {}, point);
        events.addMouseRelease(Qt::LeftButton, {}, point);
        return events;
    }
    QTestEventList TripleClick(Click at) const
    {
        // A click soon after a double click and at the same place is the third. It therefore has
        // to follow at once, with nothing put between.
        QTestEventList events = DoubleClick(at);
        events.addMouseClick(Qt::LeftButton, {}, At(at.row, at.column));
        return events;
    }

    void Wheel(int delta)
    {
        const QPoint at = At(1, 1);
        // The delta is the wheel's angle, 120 to a notch, negative for scrolling down. No pixel
        // distance is given, so the memo has to go by the angle.
        QWheelEvent wheel(at, memo->viewport()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo->viewport(), &wheel);
    }

    // As an input method asks.
    QVariant Query(Qt::InputMethodQuery query) const
    {
        QInputMethodQueryEvent event(query);
        QApplication::sendEvent(memo, &event);
        return event.value(query);
    }
    // Counts from the editor's corner, not the viewport's. The answer is read as a rectangle of
    // fractions and rounded, so that it can be compared with whole pixels.
    QRect CaretRectangle() const { return Query(Qt::ImCursorRectangle).toRectF().toRect(); }

    // Each entry of a menu: its name, text and whether it is enabled.
    static QStringList Entries(const QMenu& menu)
    {
        QStringList entries;
        // Separators are listed too, and in the menu's order, so two menus are equal only when
        // their grouping matches as well.
        for (const QAction* action : menu.actions())
            entries << QStringLiteral("%1 [%2] %3").arg(action->objectName(), action->text()).arg(action->isEnabled());
        return entries;
    }
    QAction* Entry(const char* name)
    {
        // Deletes the menu made before, so an action got from an earlier call must not be used
        // after the next one. The menu is kept in the fixture because the action returned belongs
        // to it.
        menu.reset(memo->createStandardContextMenu());
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    }

    static int CountOf(const QImage& image, QRect area, const QColor& colour)
    {
        // Cut to the picture, so an area may reach past its edges, as the one below the byte
        // mark's row does. An area wholly outside comes out empty, and the count is 0.
        area &= image.rect();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
        return count;
    }

    void LoadPlain(const QString& text, int anchor, int caret)
    {
        plain->setPlainText(text);
        QTextCursor cursor = plain->textCursor();
        // The first call sets both anchor and caret, and the second moves the caret alone. In this
        // order a caret before the anchor gives a selection made backwards.
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
    }

    // A text that Shift_JIS cannot hold is typed into an empty editor.
    void Load(const QString& text)
    {
        const std::optional<std::string> bytes = Bytes(text);
        // Reading a text starts a new history and leaves it unmodified. Where the text cannot be
        // encoded an empty one is read and the text is inserted, which is an edit: such a text
        // counts as modified and can be undone.
        QVERIFY(memo->ReplaceText(bytes.value_or(std::string())));
        if (!bytes) memo->insertPlainText(text);
        // Shows that the text came through whole before a test builds on it, so a fault in reading
        // it is not taken for one in the keys or the mouse.
        QCOMPARE(memo->toPlainText(), text);
    }

    // Owns the three editors below as its children. Their plain pointers are valid from init until
    // cleanup and are set anew for the next test.
    std::unique_ptr<QWidget> window;
    TMemo* memo = nullptr;
    QLineEdit* next = nullptr;
    QPlainTextEdit* plain = nullptr;  // Qt's own text control, to compare with
    std::unique_ptr<QMenu> menu;
    // Both sizes are measured once in initTestCase, in pixels of the fixed font. A test that gives
    // the memo another font cannot use them for places in the text.
    int charWidth = 0;
    int rowHeight = 0;
};

int main(int argc, char** argv)
{
    // The application has to exist before the test object makes any font or widget. The result of
    // the run, not zero when a test fails, becomes the program's exit code.
    TApplication application(argc, argv);
    MemoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "memo_test.moc"
