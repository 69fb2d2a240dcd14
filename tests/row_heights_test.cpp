// Rows of two heights: a character the font lacks comes from another font and makes its row
// taller. The editor shows, maps points and pages over them as Qt's own text control does, beside
// it in the same font and viewport: the window's own font and viewport, the tests' font, and
// other sizes.

#include "app/application.h"
#include "support/editors_side_by_side.h"
#include "support/shown_form.h"

#include <QScrollBar>
#include <QTextBlock>

#include <memory>

namespace {

// Lines of ASCII letters with, every third line, one character the font lacks.
QString LinesOfTwoHeights(const QString& tall, int lines)
{
    QString text;
    for (int line = 0; line < lines; ++line)
        text += (line % 3 == 1 ? QStringLiteral("tall %1 ").arg(tall) : QStringLiteral("line "))
            + QStringLiteral("%1\n").arg(line, 3, 10, QChar(u'0'));
    return text;
}

QFont PixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

class RowHeightsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { editors = std::make_unique<EditorsSideBySide>(); }
    void cleanup() { editors.reset(); }

    void RowsAreAsHighAsInQtsOwnControl_data() { AddFontsAndCharacters(); }

    // Each row's top and height, the place at every height of the view and the picture of the
    // view agree.
    void RowsAreAsHighAsInQtsOwnControl()
    {
        QFETCH(QString, tall);
        Show();
        const QString text = LinesOfTwoHeights(tall, 60);
        QVERIFY(Load(text, 0));
        TMemo* memo = editors->memo;
        QPlainTextEdit* plain = editors->plain;
        const int viewHeight = memo->viewport()->height();
        int talls = 0;
        for (QTextBlock block = plain->document()->begin(); block.isValid(); block = block.next()) {
            const QRect row = plain->cursorRect(QTextCursor(block));
            if (row.bottom() >= viewHeight - EditorsSideBySide::Margin) break;
            QCOMPARE(memo->OffsetRect(block.position()).top(), row.top());
            QCOMPARE(memo->OffsetRect(block.position()).height(), row.height());
            if (block.text().startsWith(QStringLiteral("tall"))) talls += row.height() > QFontMetrics(memo->font()).height() + 1;
        }
        QVERIFY(talls >= 2);  // the character the font lacks did make its rows taller
        for (const int x : {EditorsSideBySide::Margin + 1, memo->viewport()->width() - EditorsSideBySide::Margin - 1}) {
            for (int y = EditorsSideBySide::Margin; y < viewHeight - EditorsSideBySide::Margin; ++y)
                QCOMPARE(memo->OffsetAt({x, y}), plain->cursorForPosition({x, y}).position());
        }
        SetCaret(0);
        memo->clearFocus();
        plain->clearFocus();
        // Qt's control draws on into its bottom margin; ours leaves the margins empty.
        const QRect shown(0, 0, memo->viewport()->width(), viewHeight - EditorsSideBySide::Margin);
        QCOMPARE(memo->viewport()->grab(shown).toImage(), plain->viewport()->grab(shown).toImage());
    }

    void PageKeysLandAsInQtsOwnControl_data() { AddFontsAndCharacters(); }

    // Down, the row partly shown at the bottom comes to the top and the caret to the row where it
    // was in the view; up, the rows above fill the view. Qt's control shows its top margin only
    // above the text's first row, so the caret's row in view is measured as it measures it.
    void PageKeysLandAsInQtsOwnControl()
    {
        QFETCH(QString, tall);
        Show();
        QVERIFY(Load(LinesOfTwoHeights(tall, 90), 2));
        const auto pages = {std::pair{Qt::Key_PageDown, None}, std::pair{Qt::Key_PageDown, None}, std::pair{Qt::Key_PageDown, Shift},
            std::pair{Qt::Key_PageDown, None}, std::pair{Qt::Key_PageUp, None}, std::pair{Qt::Key_PageUp, Shift},
            std::pair{Qt::Key_PageUp, None}, std::pair{Qt::Key_PageUp, None}, std::pair{Qt::Key_PageUp, None}};
        for (const auto& [key, modifiers] : pages) {
            PressBoth(key, modifiers);
            if (QTest::currentTestFailed()) return;
        }
        // After a click the caret's row in view is measured anew.
        const QPoint middle(EditorsSideBySide::Margin + 1, editors->memo->viewport()->height() / 2);
        QTest::mouseClick(editors->memo->viewport(), Qt::LeftButton, {}, middle);
        QTest::mouseClick(editors->plain->viewport(), Qt::LeftButton, {}, middle);
        QCOMPARE(editors->memo->CaretPosition(), editors->plain->textCursor().position());
        for (const auto& [key, modifiers] : pages) {
            PressBoth(key, modifiers);
            if (QTest::currentTestFailed()) return;
        }
        // The scroll bar's trough pages by its page step, which Qt's control counts at the text's end.
        for (const auto action :
            {QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub}) {
            editors->memo->verticalScrollBar()->triggerAction(action);
            editors->plain->verticalScrollBar()->triggerAction(action);
            QCOMPARE(editors->memo->verticalScrollBar()->value(), editors->plain->verticalScrollBar()->value());
            const QPoint corner(EditorsSideBySide::Margin + 1, EditorsSideBySide::Margin + 1);
            QCOMPARE(editors->memo->OffsetAt(corner), editors->plain->cursorForPosition(corner).position());
        }
    }

    void PageKeysGoToTheLastAndFirstRowsOfAShortText_data() { AddFontsAndCharacters(); }

    // With the text's end in view, PageDown takes the caret to its last row; at the top, PageUp
    // to the first.
    void PageKeysGoToTheLastAndFirstRowsOfAShortText()
    {
        QFETCH(QString, tall);
        Show();
        QVERIFY(Load(LinesOfTwoHeights(tall, 5), 2));
        PressBoth(Qt::Key_PageDown, None);
        if (QTest::currentTestFailed()) return;
        QVERIFY(editors->memo->CaretPosition() > editors->memo->toPlainText().lastIndexOf(u'\n', -2));
        PressBoth(Qt::Key_PageUp, Shift);
        QCOMPARE(editors->memo->CaretPosition(), 2);
    }

private:
    static constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
    static constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;

    // The window's own font (the family it asks for, through its stand-in) in the window's own
    // viewport and in the tests' viewport, the tests' font, and other sizes; with a Korean letter
    // (typed, as Shift_JIS lacks it), a character of code page 932 the window's stand-in font
    // lacks, an emoji and a letter whose fallback font asks for leading between its lines (typed).
    void AddFontsAndCharacters()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<bool>("windowViewport");
        QTest::addColumn<QString>("tall");
        const QString window = QStringLiteral("ＭＳ Ｐゴシック");
        const QList<std::tuple<const char*, QFont, bool>> fonts{{"the window's font in its viewport", PixelFont(window, 15), true},
            {"the window's font", PixelFont(window, 15), false}, {"the tests' font", PixelFont(QStringLiteral("IPAGothic"), 16), false},
            {"a smaller font", PixelFont(QStringLiteral("IPAGothic"), 13), false}, {"a larger window font", PixelFont(window, 20), false}};
        const QList<std::pair<const char*, QString>> talls{{"a Korean letter", QStringLiteral("ㄱ")},
            {"NEC's summation sign", QStringLiteral("∑")}, {"an emoji", QStringLiteral("😀")},
            {"a Devanagari letter, from a font with leading", QStringLiteral("क")}};
        for (const auto& [fontName, font, windowViewport] : fonts) {
            for (const auto& [tallName, tall] : talls) QTest::addRow("%s, %s", fontName, tallName) << font << windowViewport << tall;
        }
    }

    // Both editors in the row's font, and its viewport.
    void Show()
    {
        QFETCH(QFont, font);
        QFETCH(bool, windowViewport);
        QSize viewport;
        if (windowViewport) {
            const std::unique_ptr<TForm1> form = ShowNewForm();
            QVERIFY(form);
            QCOMPARE(form->Memo1->font().family(), font.family());
            QCOMPARE(form->Memo1->font().pixelSize(), font.pixelSize());
            viewport = form->Memo1->viewport()->size();
        }
        QVERIFY(QFontInfo(font).family().startsWith(QStringLiteral("IPA")));
        QVERIFY(editors->Show(font, viewport));
        editors->plain->setFocusPolicy(Qt::NoFocus);
        editors->memo->setFocus();
    }

    // A text Shift_JIS cannot hold is typed into the editor.
    bool Load(const QString& text, int caret)
    {
        if (!editors->Load(text, caret, caret)) {
            editors->memo->ReplaceText({});
            editors->memo->insertPlainText(text);
            editors->plain->setPlainText(text);
        }
        SetCaret(caret);
        return editors->memo->toPlainText() == text;
    }

    void SetCaret(int position)
    {
        editors->memo->SetSelection(position, position);
        QTextCursor cursor = editors->plain->textCursor();
        cursor.setPosition(position);
        editors->plain->setTextCursor(cursor);
    }

    QRect CaretRectangle() const
    {
        QInputMethodQueryEvent query(Qt::ImCursorRectangle);
        QApplication::sendEvent(editors->memo, &query);
        return query.value(Qt::ImCursorRectangle).toRect();
    }

    // A key in both editors: the same selection, the same row at the top, the scroll bars alike.
    void PressBoth(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        TMemo* memo = editors->memo;
        QPlainTextEdit* plain = editors->plain;
        QTest::keyClick(memo, key, modifiers);
        QTest::keyClick(plain, key, modifiers);
        QCOMPARE(memo->CaretPosition(), plain->textCursor().position());
        QCOMPARE(memo->AnchorPosition(), plain->textCursor().anchor());
        const QPoint corner(EditorsSideBySide::Margin + 1, EditorsSideBySide::Margin + 1);
        QCOMPARE(memo->OffsetAt(corner), plain->cursorForPosition(corner).position());
        QCOMPARE(memo->verticalScrollBar()->value(), plain->verticalScrollBar()->value());
        QCOMPARE(memo->verticalScrollBar()->maximum(), plain->verticalScrollBar()->maximum());
        QCOMPARE(memo->verticalScrollBar()->pageStep(), plain->verticalScrollBar()->pageStep());
    }

    std::unique_ptr<EditorsSideBySide> editors;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    RowHeightsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "row_heights_test.moc"
