// What the editor tells an input method and takes from it: the preedit text laid out at the
// caret, commits and replacements, and its questions answered in the viewport's coordinates.
#include "memo.h"

#include <QGuiApplication>
#include <QInputMethod>

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    Guarded([&] {
        rows_.ClearPreedit();
        Rows().DropLayouts();
        if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
            TextPlace from = SelectionStart();
            TextPlace to = SelectionEnd();
            if (event->replacementLength() > 0) {
                const Paragraph& paragraph = Rows().ParagraphOf(caret_.Place());
                const auto length = static_cast<int>(paragraph.layout->Text().size());
                const int start = std::clamp(Rows().PositionIn(paragraph, caret_.Place()) + event->replacementStart(), 0, length);
                from = Rows().PlaceIn(paragraph, start);
                to = Rows().PlaceIn(paragraph, std::min(length, start + event->replacementLength()));
            }
            Edit(from, to, event->commitString());
        }
        const QString preedit = event->preeditString();
        auto preeditCaret = static_cast<int>(preedit.size());
        QList<QTextLayout::FormatRange> preeditFormats;
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor) {
                preeditCaret = attribute.start;
                caretShown_ = attribute.length > 0;
            } else if (attribute.type == QInputMethodEvent::Selection) {
                // Counted from the start of the caret's line (or part of a line), as the
                // surrounding text is, after the commit.
                const Paragraph& paragraph = Rows().ParagraphOf(caret_.Place());
                const auto length = static_cast<int>(paragraph.layout->Text().size());
                const auto at = [&](int position) { return Rows().PlaceIn(paragraph, std::clamp(position, 0, length)); };
                SelectPlaces(at(attribute.start), at(attribute.start + attribute.length));
            } else if (attribute.type == QInputMethodEvent::TextFormat) {
                const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
                if (format.isValid()) preeditFormats.append({attribute.start, attribute.length, format});
            }
        }
        rows_.SetPreedit(preedit, std::move(preeditFormats), preeditCaret);
        Rows().DropLayouts();
        viewport()->update();
        // The candidate window follows the preedit's caret.
        if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
        event->accept();
    });
}

// Asks the input method to commit its preedit before the caret moves; what it leaves is dropped,
// so that places in the layouts are places in the text again.
void TMemo::EndPreedit()
{
    if (rows_.Preedit().isEmpty()) return;
    QGuiApplication::inputMethod()->commit();
    if (rows_.Preedit().isEmpty()) return;
    rows_.ClearPreedit();
    Rows().DropLayouts();
    viewport()->update();
}

// The surrounding text is the caret's line, or its part of a line too long to lay out at once.
QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    QVariant answer;
    Guarded([&] { answer = InputMethodAnswer(query); });
    return answer;
}

QVariant TMemo::InputMethodAnswer(Qt::InputMethodQuery query) const
{
    const Paragraph& paragraph = Rows().ParagraphOf(caret_.Place());
    const auto plain = [&](TextPlace place) { return paragraph.starts[place.piece - paragraph.first] + static_cast<int>(place.unit); };
    const int caret = plain(caret_.Place());
    QString text = paragraph.layout->Text();
    if (Rows().HoldsPreedit(paragraph)) text.remove(caret, rows_.Preedit().size());
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return QRectF(CaretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
        return text;
    case Qt::ImCursorPosition:
        return caret;
    case Qt::ImAnchorPosition:
        // From the same start as the caret, wherever the anchor is.
        return OffsetOf(caret_.Anchor()) - OffsetOf(paragraph.Start());
    case Qt::ImCurrentSelection:
        return SelectedText();
    case Qt::ImTextBeforeCursor:
        return text.left(caret);
    case Qt::ImTextAfterCursor:
        return text.mid(caret);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
