#pragma once

#include "cp932/cp932_codec.h"
#include "editor/memo.h"
#include "support/modal_script.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>
#include <string>

// The editor and, beside it, Qt's own text control, each with a viewport of the same size in a
// font whose ASCII characters are all one width (Japanese ones two), so that places can be told
// in rows and columns; below them a line edit. Shown in a window of their own.
struct EditorsSideBySide {
    // Qt's text controls leave this much room between the frame and the text.
    static constexpr int Margin = 4;
    // The viewports are this many ASCII characters wide and this many rows high, and half a row more.
    static constexpr int Columns = 20;
    static constexpr int Rows = 10;

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TMemo* memo = new TMemo(window.get());
    QPlainTextEdit* plain = new QPlainTextEdit(window.get());
    QLineEdit* line = new QLineEdit(window.get());
    int charWidth = 0;
    int rowHeight = 0;

    // Whether the window was shown with the viewports as told.
    bool Show()
    {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(16);
        return QFontInfo(font).family() == QStringLiteral("IPAGothic") && Show(font);
    }

    // In another font; and in a viewport of another size, where one is given.
    bool Show(const QFont& font, QSize viewport = {})
    {
        charWidth = QFontMetrics(font).horizontalAdvance(u'x');
        // Rows are as high as a laid-out line, which rounds the font's height up.
        QTextLayout layout(QStringLiteral("x"), font);
        layout.beginLayout();
        QTextLine row = layout.createLine();
        row.setLineWidth(1000);
        rowHeight = static_cast<int>(row.height());
        layout.endLayout();

        if (viewport.isEmpty())
            viewport = {2 * Margin + Columns * charWidth + charWidth / 2, 2 * Margin + Rows * rowHeight + rowHeight / 2};
        for (QAbstractScrollArea* editor : {static_cast<QAbstractScrollArea*>(memo), static_cast<QAbstractScrollArea*>(plain)}) {
            editor->setFont(font);
            editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        window->resize(600, 400);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return false;
        memo->resize(memo->size() + viewport - memo->viewport()->size());
        plain->setGeometry(QRect(QPoint(memo->width() + 20, 0), memo->size()));
        line->setGeometry(0, memo->height() + 10, memo->width(), line->sizeHint().height());
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get()) && memo->viewport()->size() == viewport && plain->viewport()->size() == viewport;
    }

    // A place in a viewport: the middle of a row, `column` ASCII characters' widths from the left.
    QPoint At(int row, double column) const
    {
        return {Margin + static_cast<int>(column * charWidth), Margin + row * rowHeight + rowHeight / 2};
    }

    // The same text in both, with the same selection. False where Shift_JIS cannot hold it.
    bool Load(const QString& text, int anchor, int caret)
    {
        std::string bytes;
        if (EncodeCp932(text.toStdU16String(), bytes) || !memo->ReplaceText(std::move(bytes))) return false;
        memo->SetSelection(anchor, caret);
        plain->setPlainText(text);
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
        return memo->toPlainText() == text;
    }
};
