// Text dragged over the editor from another program, through the drop events the windowing
// system delivers: the caret that shows where it would be dropped, the scrolling near the edges,
// and the drop. Qt's own text control, beside it, is given the same events and shows what users
// expect.

#include "app/application.h"
#include "support/editors_side_by_side.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>

#include <functional>
#include <optional>

namespace {

constexpr Qt::DropActions CopyOrMove = Qt::CopyAction | Qt::MoveAction;

// Text dragged in from another program, entering the viewport and moving to `point`. Whether
// the viewport takes it.
bool Hover(QWidget* viewport, const QMimeData& data, QPoint point)
{
    QDragEnterEvent enter(point, CopyOrMove, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, CopyOrMove, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    return enter.isAccepted() && move.isAccepted();
}

void Leave(QWidget* viewport)
{
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
}

bool Drop(QWidget* viewport, const QMimeData& data, QPoint point)
{
    QDropEvent drop(point, CopyOrMove, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

QImage Picture(QWidget* viewport)
{
    return viewport->grab().toImage();
}

// The smallest rectangle that holds every pixel of two pictures of one size that differ.
QRect Difference(const QImage& a, const QImage& b)
{
    QRect differing;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) differing |= QRect(x, y, 1, 1);
    }
    return differing;
}

}  // namespace

class MemoDropTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A caret that does not blink is the same in every picture.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }

    void init()
    {
        editors = std::make_unique<EditorsSideBySide>();
        QVERIFY(editors->Show());
    }

    // Each case hovers a point of the view, in rows and ASCII characters' widths.
    void DropCaretShowsWhereQtsOwnControlShowsItAndTheDropGoesThere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("column");

        const QString text = Text("one two three\nfour");
        QTest::newRow("between characters") << text << 0 << 0 << false << 0 << 4.0;
        QTest::newRow("left half of a character") << text << 0 << 0 << false << 0 << 5.3;
        QTest::newRow("right half of a character") << text << 0 << 0 << false << 0 << 5.7;
        QTest::newRow("past the line's end") << text << 0 << 0 << false << 1 << 12.0;
        QTest::newRow("below the last line") << text << 0 << 0 << false << 6 << 2.0;
        QTest::newRow("a wrapped row") << Text("aaaa bbbb cccc dddd eeee ffff gggg") << 0 << 0 << false << 1 << 3.0;
        QTest::newRow("right half of a Japanese character") << Text("日本語のテキスト") << 0 << 0 << false << 0 << 3.6;
        // Focused, the caret gives way to the drop caret while text hovers; the selection stays.
        QTest::newRow("focused, caret elsewhere") << text << 0 << 0 << true << 0 << 6.0;
        QTest::newRow("focused, a selection") << text << 4 << 7 << true << 1 << 2.0;
        QTest::newRow("not focused, a selection") << text << 4 << 7 << false << 0 << 10.0;
    }
    void DropCaretShowsWhereQtsOwnControlShowsItAndTheDropGoesThere()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(bool, focused);
        QFETCH(int, row);
        QFETCH(double, column);

        QVERIFY(editors->Load(text, anchor, caret));
        QMimeData dropped;
        dropped.setText(Text("dropped"));
        const QPoint point = editors->At(row, column);
        std::optional<int> dropPosition;  // the editor's, while the text hovered
        struct Seen {
            QRect dropCaret;  // what the hovering text changed in the view
            QString text;
            int anchor = 0;
            int caret = 0;
            bool focused = false;
            bool inputCaretMoved = false;  // the caret an input method is told of
            bool goneOnLeaving = false;  // the drop caret, with nothing else changed
        };
        const auto hoverAndDrop = [&](QAbstractScrollArea* editor, const std::function<std::pair<int, int>()>& selection) {
            Seen seen;
            editor->setFocusPolicy(Qt::StrongFocus);
            if (focused)
                editor->setFocus();
            else
                editors->line->setFocus();
            QWidget* viewport = editor->viewport();
            const QImage before = Picture(viewport);
            const QVariant inputCaret = editor->inputMethodQuery(Qt::ImCursorRectangle);
            if (!Hover(viewport, dropped, point)) return seen;
            seen.dropCaret = Difference(before, Picture(viewport));
            seen.inputCaretMoved = editor->inputMethodQuery(Qt::ImCursorRectangle) != inputCaret;
            if (editor == editors->memo) dropPosition = editors->memo->DropPosition();
            Leave(viewport);
            seen.goneOnLeaving = Picture(viewport) == before;
            Hover(viewport, dropped, point);
            if (!Drop(viewport, dropped, point)) return seen;
            seen.text = editor == editors->memo ? editors->memo->toPlainText() : editors->plain->toPlainText();
            std::tie(seen.anchor, seen.caret) = selection();
            seen.focused = editor->hasFocus();
            return seen;
        };

        TMemo* memo = editors->memo;
        QPlainTextEdit* plain = editors->plain;
        const Seen ours = hoverAndDrop(memo, [&] { return std::pair(memo->AnchorPosition(), memo->CaretPosition()); });
        const Seen qts = hoverAndDrop(plain, [&] { return std::pair(plain->textCursor().anchor(), plain->textCursor().position()); });
        QVERIFY(!qts.dropCaret.isEmpty());
        QCOMPARE(ours.dropCaret, qts.dropCaret);
        QVERIFY(ours.goneOnLeaving);
        QVERIFY(qts.goneOnLeaving);
        QCOMPARE(ours.text, qts.text);
        QCOMPARE(ours.anchor, qts.anchor);
        QCOMPARE(ours.caret, qts.caret);
        QCOMPARE(ours.focused, qts.focused);
        QCOMPARE(ours.inputCaretMoved, qts.inputCaretMoved);
        // The drop goes where the drop caret showed, and the caret is gone.
        QVERIFY(dropPosition);
        QCOMPARE(ours.text, QString(text).insert(*dropPosition, dropped.text()));
        QCOMPARE(memo->DropPosition(), std::nullopt);
    }

    // Files are the window's to open: no drop caret shows for them.
    void FilesShowNoDropCaret()
    {
        QVERIFY(editors->Load(Text("one two"), 0, 0));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.dat"))});
        files.setText(QStringLiteral("/tmp/a.dat"));
        const QImage before = Picture(editors->memo->viewport());
        QVERIFY(!Hover(editors->memo->viewport(), files, editors->At(0, 3)));
        QCOMPARE(editors->memo->DropPosition(), std::nullopt);
        QCOMPARE(Picture(editors->memo->viewport()), before);
    }

    // Where the pointer rests, in pixels from the viewport's top (or, below zero, from its
    // bottom), and which way the view scrolls: a row at a time, as Qt's own control does within
    // 20 pixels of an edge, until the text moves away, leaves or is dropped.
    void TextHoveringNearAnEdgeScrolls_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("direction");
        QTest::newRow("in the middle") << 100 << 0;
        QTest::newRow("just below the band at the top") << 19 << 0;
        QTest::newRow("the band at the top") << 18 << -1;
        QTest::newRow("at the top edge") << 0 << -1;
        QTest::newRow("just above the band at the bottom") << -20 << 0;
        QTest::newRow("the band at the bottom") << -19 << 1;
        QTest::newRow("at the bottom edge") << -1 << 1;
    }
    void TextHoveringNearAnEdgeScrolls()
    {
        QFETCH(int, y);
        QFETCH(int, direction);

        QString lines;
        for (int line = 0; line < 60; ++line) lines += QStringLiteral("line %1\n").arg(line);
        QVERIFY(editors->Load(lines, 0, 0));
        QMimeData dropped;
        dropped.setText(QStringLiteral("x"));
        for (QAbstractScrollArea* editor :
            {static_cast<QAbstractScrollArea*>(editors->memo), static_cast<QAbstractScrollArea*>(editors->plain)}) {
            QScrollBar* bar = editor->verticalScrollBar();
            QWidget* viewport = editor->viewport();
            const QPoint point(viewport->width() / 2, y < 0 ? viewport->height() + y : y);
            bar->setValue(25);
            QVERIFY(Hover(viewport, dropped, point));
            QTest::qWait(250);
            const int scrolled = bar->value() - 25;
            QCOMPARE(scrolled > 0 ? 1 : scrolled < 0 ? -1 : 0, direction);
            if (editor == editors->memo) QCOMPARE(editors->memo->DropPosition(), editors->memo->OffsetAt(point));

            for (const bool drop : {false, true}) {
                Hover(viewport, dropped, point);
                if (drop)
                    Drop(viewport, dropped, point);
                else
                    Leave(viewport);
                const int stopped = bar->value();
                QTest::qWait(150);
                QCOMPARE(bar->value(), stopped);
            }
        }
    }

private:
    std::unique_ptr<EditorsSideBySide> editors;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    MemoDropTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "memo_drop_test.moc"
