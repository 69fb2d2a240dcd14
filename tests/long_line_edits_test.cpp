// Edits, selections and painting at the cuts between the parts of a line too long to lay out at
// once, where a part starts within a piece, beside Qt's own text control given the same text.

#include "app/application.h"
#include "editor/line_parts.h"
#include "document/dat_file.h"
#include "support/editors_side_by_side.h"
#include "support/japanese_line.h"
#include "support/iconv_oracle.h"
#include "support/scratch_folder.h"

#include <QInputMethodEvent>
#include <QStyleHints>
#include <QTextBlock>

#include <optional>
#include <random>

namespace {

// The DAT bytes of a text whose lines are parted by LF, as iconv writes them.
std::string IconvBytes(const QString& text)
{
    std::string bytes;
    for (const char32_t character : text.toStdU32String()) {
        if (character == U'\n') {
            bytes += "\r\n";
            continue;
        }
        const std::optional<std::string> encoded = IconvEncode(character);
        if (!encoded) throw std::runtime_error("iconv cannot write a character of the text");
        bytes += *encoded;
    }
    return bytes;
}

// Qt's row that holds a position of its text's first line, as offsets.
std::pair<int, int> QtRowOf(const QPlainTextEdit& plain, int position)
{
    const QTextLayout* layout = plain.document()->firstBlock().layout();
    const QTextLine row = layout->lineForTextPosition(position);
    return {row.textStart(), row.textStart() + row.textLength()};
}

}  // namespace

class LongLineEditsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        editors = std::make_unique<EditorsSideBySide>();
        QVERIFY(editors->Show());
    }

    // A character typed at the start of the row after the one that holds a cut goes up to the
    // end of that row where it fits there, as Qt lays the line out whole.
    void TypingAtTheRowAfterACutFlowsBackAsQts()
    {
        const QString text = JapaneseLine(40'000, 598);
        QVERIFY(editors->Load(text, 0, 0));
        const QTextLayout* layout = editors->plain->document()->firstBlock().layout();
        const qreal width = layout->lineAt(0).width();
        int tried = 0;
        for (int row = 1; row < 600 && row < layout->lineCount(); ++row) {
            // Only where the row before has room left for the character.
            if (layout->lineAt(row - 1).naturalTextWidth() + editors->charWidth > width) continue;
            const int start = layout->lineAt(row).textStart();
            editors->memo->SetSelection(start, start);
            QTextCursor cursor = editors->plain->textCursor();
            cursor.setPosition(start);
            editors->plain->setTextCursor(cursor);
            QTest::keyClicks(editors->memo, QStringLiteral("x"));
            QTest::keyClicks(editors->plain, QStringLiteral("x"));
            const auto [from, to] = editors->memo->StretchAround(start, TMemo::Stretch::Row);
            const auto [qtFrom, qtTo] = QtRowOf(*editors->plain, start);
            QVERIFY2(from == qtFrom && to == qtTo,
                qPrintable(QStringLiteral("x typed at %1: row [%2, %3) against Qt's [%4, %5)")
                               .arg(start)
                               .arg(from)
                               .arg(to)
                               .arg(qtFrom)
                               .arg(qtTo)));
            QTest::keyClick(editors->memo, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(editors->plain, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(editors->memo->StretchAround(start, TMemo::Stretch::Row), QtRowOf(*editors->plain, start));
            ++tried;
        }
        QVERIFY(tried > 50);
        QCOMPARE(editors->memo->toPlainText(), text);
    }

    // Composing at the start of the row after the one that holds a cut, where what is composed
    // fits at the end of that row (in Qt's rows of the line laid out whole), shows it there, with
    // its caret there.
    void ComposingAtTheRowAfterACutShowsThePreeditWhereQtDoes()
    {
        QVERIFY(editors->Load(JapaneseLine(40'000, 598), 0, 0));
        const QTextLayout* layout = editors->plain->document()->firstBlock().layout();
        const qreal width = layout->lineAt(0).width();
        const QString preedit = u"字"_qs;
        int tried = 0;
        for (int row = 1; row < 600 && row < layout->lineCount(); ++row) {
            if (layout->lineAt(row - 1).naturalTextWidth() + 2 * editors->charWidth > width) continue;
            const int start = layout->lineAt(row).textStart();
            editors->memo->ScrollToOffset(start - 1);
            editors->memo->SetSelection(start, start);
            // Its caret before it, where it starts.
            QInputMethodEvent composing(preedit, {{QInputMethodEvent::Cursor, 0, 1, {}}});
            QApplication::sendEvent(editors->memo, &composing);
            const QRect caret = static_cast<QWidget*>(editors->memo)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const QRect before = editors->memo->OffsetRect(start - 1).translated(editors->memo->viewport()->pos());
            QVERIFY2(caret.y() == before.y() && caret.x() > before.right(),
                qPrintable(QStringLiteral("composing at %1: the caret at (%2, %3), the character before at (%4, %5)")
                               .arg(start)
                               .arg(caret.x())
                               .arg(caret.y())
                               .arg(before.x())
                               .arg(before.y())));
            QInputMethodEvent cancelled;
            QApplication::sendEvent(editors->memo, &cancelled);
            ++tried;
        }
        QVERIFY(tried > 20);
    }

    // Down the whole line a page at a time, each part reached from the one before, then row by
    // row up from its end across the last cuts (the last part a short one) and back down.
    void UpAndDownAcrossTheLastCutsDoAsQts()
    {
        QVERIFY(editors->Load(JapaneseLine(40'000, 598), 0, 0));
        for (int page = 0; page < 450; ++page) Both(Qt::Key_PageDown);
        Both(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editors->memo->CaretPosition(), editors->plain->textCursor().position());
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
            for (int row = 0; row < 400; ++row) {
                Both(key);
                QVERIFY2(editors->memo->CaretPosition() == editors->plain->textCursor().position(),
                    qPrintable(QStringLiteral("%1 after %2 rows: %3 against Qt's %4")
                                   .arg(key == Qt::Key_Up ? u"up"_qs : u"down"_qs)
                                   .arg(row + 1)
                                   .arg(editors->memo->CaretPosition())
                                   .arg(editors->plain->textCursor().position())));
            }
        }
    }

    // Keys that edit at and next to each cut and where the row holding it ends, in both editors:
    // the same text and row starts as Qt's after each, then the bytes saved as iconv writes Qt's
    // text, every edit undone back to the bytes read, and redone back to those saved.
    void EditsAtTheCutsSaveUndoAndRedoAsQtsText()
    {
        const QString text = JapaneseLine(70'000, 17) + u"\n次の行"_qs;
        QVERIFY(editors->Load(text, 0, 0));
        const TextStore& store = editors->memo->Store();
        std::vector<int> places;
        for (std::size_t piece = 1; piece < store.PiecesOfLine(0).second && places.size() < 8 * 6; ++piece) {
            if (PartStart(store, piece) != piece) continue;
            const auto cut = static_cast<int>(store.OffsetOf({piece, 0}));
            editors->memo->ScrollToOffset(cut);
            const int flowed = editors->memo->StretchAround(cut, TMemo::Stretch::Row).second;
            for (const int place : {cut - 1, cut, cut + 1, flowed - 1, flowed, flowed + 1}) places.push_back(place);
        }
        QVERIFY(places.size() >= 24);
        // (Words, which Japanese text parts otherwise than Qt, are left to the word moves' tests.)
        const std::vector<Qt::Key> keys = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return};
        const QStringList typed = {QStringLiteral("x"), QStringLiteral("。"), QStringLiteral("[S1]"), QStringLiteral("字")};
        std::mt19937 random(5);
        for (const int place : places) {
            const bool selecting = random() % 4 == 0;
            Select(selecting ? place - 3 : place, selecting ? place + 3 : place);
            if (random() % 2) {
                const QString units = typed[static_cast<qsizetype>(random() % typed.size())];
                for (QWidget* editor : {static_cast<QWidget*>(editors->memo), static_cast<QWidget*>(editors->plain)}) {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, units);  // as a keyboard layout gives it
                    QApplication::sendEvent(editor, &press);
                }
            } else {
                Both(keys[random() % keys.size()]);
            }
            QCOMPARE(editors->memo->toPlainText(), editors->plain->toPlainText());
            QCOMPARE(editors->memo->CaretPosition(), editors->plain->textCursor().position());
            const QTextCursor cursor = editors->plain->textCursor();
            const QTextLine row = cursor.block().layout()->lineForTextPosition(cursor.positionInBlock());
            QCOMPARE(
                editors->memo->StretchAround(cursor.position(), TMemo::Stretch::Row).first, cursor.block().position() + row.textStart());
        }
        ScratchFolder scratch;
        const std::string path = scratch.File("a.dat");
        SaveDatFile(path, *editors->memo);
        const std::string saved = IconvBytes(editors->plain->toPlainText());
        QCOMPARE(ReadBytes(path), saved);

        int undone = 0;
        for (; editors->memo->IsModified(); ++undone) QTest::keyClick(editors->memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editors->memo->Text(), IconvBytes(text));
        for (int i = 0; i < undone; ++i) QTest::keyClick(editors->memo, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(editors->memo->Text(), saved);
        SaveDatFile(path, *editors->memo);
        QCOMPARE(ReadBytes(path), saved);
    }

private:
    void Select(int anchor, int caret)
    {
        editors->memo->SetSelection(anchor, caret);
        QTextCursor cursor = editors->plain->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        editors->plain->setTextCursor(cursor);
    }

    void Both(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(editors->memo, key, modifiers);
        QTest::keyClick(editors->plain, key, modifiers);
    }

    std::unique_ptr<EditorsSideBySide> editors;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    LongLineEditsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "long_line_edits_test.moc"
