#include "clipboard_text.h"

#include <new>

namespace {

const QString PlainText = QStringLiteral("text/plain");

}  // namespace

QString TextOf(const TextStretch& stretch)
{
    // Decoded straight into the string's room; the pages of room left over are never touched.
    QString text(static_cast<qsizetype>(stretch.MaxUnits()), Qt::Uninitialized);
    text.truncate(static_cast<qsizetype>(stretch.WriteUnits(reinterpret_cast<char16_t*>(text.data()))));
    return text;
}

QStringList ClipboardText::formats() const
{
    return {PlainText};
}

bool ClipboardText::hasFormat(const QString& mimeType) const
{
    return mimeType == PlainText;
}

// Qt turns the text into whatever encoding the asking program wants. It is asked from within
// Qt's event handling, where no exception may pass: a text too large to gather is no text.
QVariant ClipboardText::retrieveData(const QString& mimeType, QMetaType) const
{
    if (mimeType != PlainText) return {};
    try {
        return TextOf(stretch_);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool HasTextToPaste(const QMimeData* data)
{
    if (dynamic_cast<const ClipboardText*>(data)) return true;
    return data && data->hasText() && !data->text().isEmpty();
}
