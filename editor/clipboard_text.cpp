#include "clipboard_text.h"

#include <QBuffer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>

#include <new>

namespace {

const QString PlainText = QStringLiteral("text/plain");
const QString Utf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString Html = QStringLiteral("text/html");
const QString Markdown = QStringLiteral("text/markdown");
const QString OpenDocumentText = QStringLiteral("application/vnd.oasis.opendocument.text");

// The forms other than plain text, made as Qt's own text controls make them from their text.
QByteArray RichForm(const QString& mimeType, const QString& text)
{
    QTextDocument document;
    document.setPlainText(text);
    const QTextDocumentFragment fragment(&document);
    if (mimeType == Html) return fragment.toHtml().toUtf8();
    if (mimeType == Markdown) return fragment.toMarkdown().toUtf8();
    QBuffer buffer;
    QTextDocumentWriter(&buffer, "ODF").write(fragment);
    return buffer.data();
}

}  // namespace

QString TextOf(const TextStretch& stretch)
{
    // Decoded straight into the string's room; the pages of room left over are never touched.
    QString text(static_cast<qsizetype>(stretch.MaxUnits()), Qt::Uninitialized);
    text.truncate(static_cast<qsizetype>(stretch.WriteUnits(reinterpret_cast<char16_t*>(text.data()))));
    return text;
}

// Every form is listed, so that no windowing system fills one in at once from the text (Qt's
// Wayland clipboard adds UTF-8 text by reading the plain text where it is not listed), and
// GTK programs, which ask for UTF-8 text, find it.
QStringList ClipboardText::formats() const
{
    return {PlainText, Utf8Text, Html, Markdown, OpenDocumentText};
}

bool ClipboardText::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

// Qt turns plain text into whatever encoding the asking program wants. It is asked from within
// Qt's event handling, where no exception may pass: a text too large to gather is no text.
QVariant ClipboardText::retrieveData(const QString& mimeType, QMetaType) const
{
    if (!hasFormat(mimeType)) return {};
    try {
        if (mimeType == PlainText || mimeType == Utf8Text) return TextOf(stretch_);
        return RichForm(mimeType, TextOf(stretch_));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool HasTextToPaste(const QMimeData* data)
{
    if (dynamic_cast<const ClipboardText*>(data)) return true;
    return data && data->hasText() && !data->text().isEmpty();
}
