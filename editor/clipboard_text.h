#pragma once

#include "editor/store/text_stretch.h"

#include <QMimeData>

// The units of a stretch of text, its lines parted by LF.
QString TextOf(const TextStretch& stretch);

// Text given to the clipboard or the primary selection as it stood when it was given: it is
// decoded only when a program asks for it, so a huge selection costs nothing until pasted. It is
// given only for a selection, so it is never empty. It is offered as plain text (also as UTF-8
// text, by name) and in the rich forms Qt's own text controls offer, each made only when asked for.
class ClipboardText : public QMimeData {
public:
    explicit ClipboardText(TextStretch stretch) : stretch_(std::move(stretch)) { }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    TextStretch stretch_;
};

// Whether clipboard data holds text that is not empty, as Qt's own text controls ask before they
// offer to paste; our own is known without gathering it.
bool HasTextToPaste(const QMimeData* data);
