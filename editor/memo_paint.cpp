// Painting the rows in view: the text, the selection, byte marks, the caret and the drop caret.
#include "memo.h"

#include "cp932/surrogates.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

void TMemo::paintEvent(QPaintEvent* event)
{
    Guarded([&] {
        Rows().DropLayoutsIfMany();
        QPainter painter(viewport());
        // Nothing is drawn in the margins; each row is drawn within its own height.
        const QRectF area = QRectF(event->rect()) & QRectF(viewport()->rect()).adjusted(Margin, Margin, -Margin, -Margin);
        const bool focused = hasFocus();
        // As in Qt's own text controls, in the inactive colours without the focus; hidden only
        // while another program has the focus, so a match found from a dialog shows.
        const bool showSelection = HasSelection() && (focused || !hideSelection_ || QApplication::activeWindow());
        const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
        const TextPlace start = SelectionStart();
        const TextPlace end = SelectionEnd();
        const Row caretRow = Rows().RowOf(caret_.Place());
        // While dragged text hovers, a caret where it would be dropped stands in for the caret.
        const std::optional<TextPlace> dropPlace = dropPoint_ ? std::optional(Normalized(PlaceAt(*dropPoint_))) : std::nullopt;
        const Row dropRow = dropPlace ? Rows().RowOf(*dropPlace) : Row{};

        qreal y = Margin;
        for (std::optional<Row> row = top_; row && y < viewport()->height() - Margin; row = Rows().NextRow(*row)) {
            const Paragraph& paragraph = Rows().ParagraphAt(row->paragraph);
            const LineLayout::Row line = Rows().RowLine(*row);
            const QPointF origin(Margin, y - line.line.y());
            const QRectF rowArea = area & QRectF(0, y, viewport()->width(), line.line.height());
            y += line.line.height();
            if (rowArea.isEmpty()) continue;
            painter.setClipRect(rowArea);
            QList<QTextLayout::FormatRange> selections;
            const bool selected = showSelection && start < TextPlace{paragraph.End(), 0} && TextPlace{paragraph.first, 0} <= end;
            if (selected) {
                QTextLayout::FormatRange range;
                const int from = start.piece < paragraph.first ? 0 : Rows().PositionIn(paragraph, start);
                const int to
                    = end.piece >= paragraph.End() ? static_cast<int>(paragraph.layout->Text().size()) : Rows().PositionIn(paragraph, end);
                range.start = std::max(from - line.offset, 0);
                range.length = std::min(to - line.offset, static_cast<int>(line.layout->text().size())) - range.start;
                range.format.setBackground(palette().brush(group, QPalette::Highlight));
                range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
                if (range.length > 0) selections.append(range);
            }
            painter.setPen(palette().color(group, QPalette::Text));
            line.layout->draw(&painter, origin, selections, rowArea);
            // A selected line end shows as a space's width of highlight after the row's text.
            const bool lineEnd = line.End() >= paragraph.layout->Text().size() && store_.Piece(paragraph.End() - 1).EndsLine();
            if (selected && lineEnd && end.piece >= paragraph.End()) {
                const qreal x = Margin + line.line.cursorToX(line.End() - line.offset);
                painter.fillRect(QRectF(x, line.top + origin.y() - line.top + line.line.y(), QFontMetricsF(font()).horizontalAdvance(u' '),
                                     line.line.height()),
                    palette().brush(group, QPalette::Highlight));
            }
            DrawByteMarks(painter, line, origin);
            if (dropPlace && *row == dropRow) {
                painter.setPen(palette().color(group, QPalette::Text));
                line.layout->drawCursor(&painter, origin, Rows().PositionIn(paragraph, *dropPlace) - line.offset, 1);
            }
            if (!dropPlace && *row == caretRow && focused && caretShown_) {
                painter.setPen(palette().color(group, QPalette::Text));
                line.layout->drawCursor(&painter, origin, Rows().DrawnCaretUnit(paragraph) - line.offset, 1);
            }
        }
        if (!Rows().ParagraphAt(top_.paragraph).layout->Complete() || !glyphs_.Loaded(font())) layoutAheadTimer_.start(0, this);
    });
}

// A byte mark has no glyph of its own: it is drawn as a box holding the byte in hexadecimal, in
// a font small enough for two digits to fit the box.
void TMemo::DrawByteMarks(QPainter& painter, const LineLayout::Row& row, QPointF origin) const
{
    const QString text = row.layout->text();
    const int end = row.line.textStart() + row.line.textLength();
    std::optional<QFont> hexFont;
    for (int i = row.line.textStart(); i < end; ++i) {
        if (!IsByteMark(text[i].unicode())) continue;
        const qreal left = row.line.cursorToX(i);
        const qreal right = row.line.cursorToX(i + 1);
        const QRectF box(
            origin.x() + std::min(left, right), origin.y() + row.line.y(), std::max<qreal>(std::abs(right - left), 1), row.line.height());
        if (!hexFont) {
            hexFont = font();
            for (int pixels = std::max(6, font().pixelSize() * 2 / 3); pixels > 4; --pixels) {
                hexFont->setPixelSize(pixels);
                const QFontMetricsF metrics(*hexFont);
                if (metrics.horizontalAdvance(QStringLiteral("WW")) + 2 <= box.width() && metrics.height() + 2 <= box.height()) break;
            }
        }
        painter.fillRect(box, QColor(255, 224, 224));
        painter.setPen(QColor(176, 0, 0));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(*hexFont);
        painter.drawText(box, Qt::AlignCenter, QString::number(text[i].unicode() - FirstByteMark, 16).toUpper().rightJustified(2, u'0'));
    }
}
