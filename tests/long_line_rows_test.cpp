// The rows of a line too long to lay out at once, beside Qt's own text control given the same
// keys: they go on across the cuts between the parts the editor lays it out in, as Qt lays the
// line out whole.

#include "app/application.h"
#include "support/editors_side_by_side.h"
#include "support/japanese_line.h"

#include <QStyleHints>

class LongLineRowsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        editors = std::make_unique<EditorsSideBySide>();
        QVERIFY(editors->Show());
    }

    // Page after page down through the line, past a hundred cuts, the rows in view start where
    // Qt's do, and the caret lands where Qt's does.
    void PagesDownThroughALongLineShowQtsRowsAndCaret()
    {
        QVERIFY(editors->Load(JapaneseLine(40'000, 598), 0, 0));
        for (int page = 1; page <= 160; ++page) {
            Both(Qt::Key_PageDown);
            QVERIFY(RowsAsQts(QStringLiteral("%1 pages down").arg(page)));
            QCOMPARE(editors->memo->CaretPosition(), editors->plain->textCursor().position());
        }
    }

    // Keys that move by rows and within them, at and around where the first part ends.
    void RowKeysAtTheEndOfAPartDoAsQts()
    {
        QVERIFY(editors->Load(JapaneseLine(40'000, 598), 0, 0));
        // Down to well past the first cut (parts are about 1,500 units), then keys row by row.
        for (int row = 0; row < 140; ++row) Both(Qt::Key_Down);
        for (const Qt::Key key : {Qt::Key_End, Qt::Key_Down, Qt::Key_Home, Qt::Key_Up, Qt::Key_End, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left,
                 Qt::Key_Down, Qt::Key_Down}) {
            Both(key);
            QCOMPARE(editors->memo->CaretPosition(), editors->plain->textCursor().position());
        }
        for (int row = 0; row < 60; ++row) {
            Both(Qt::Key_Down);
            QCOMPARE(editors->memo->CaretPosition(), editors->plain->textCursor().position());
        }
        QVERIFY(RowsAsQts(QStringLiteral("down row by row")));
    }

private:
    void Both(Qt::Key key)
    {
        QTest::keyClick(editors->memo, key);
        QTest::keyClick(editors->plain, key);
    }

    bool RowsAsQts(const QString& where)
    {
        for (int row = 0; row < EditorsSideBySide::Rows; ++row) {
            const QPoint point = editors->At(row, 0);
            const int memoStart = editors->memo->OffsetAt(point);
            const int plainStart = editors->plain->cursorForPosition(point).position();
            if (memoStart != plainStart) {
                qWarning("%s, row %d: %d against Qt's %d", qPrintable(where), row, memoStart, plainStart);
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<EditorsSideBySide> editors;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    LongLineRowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "long_line_rows_test.moc"
