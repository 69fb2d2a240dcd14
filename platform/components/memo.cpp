#include "memo.h"

#include "document/failures.h"
#include "platform/cp932_codec.h"
#include "platform/fresh_room.h"

#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cstring>
#include <vector>

namespace {

// The bytes a line was read with, kept for a line that holds codes the encoder would not
// choose, together with the text it showed then: while the line still shows that text, it is
// written with those bytes.
class RememberedLine : public QTextBlockUserData {
public:
    RememberedLine(std::string bytes, QString text) : bytes(std::move(bytes)), text(std::move(text)) {}

    const std::string bytes;
    const QString text;
};

std::u16string_view Units(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Encodes a piece of the text whose first line is `firstLine`; raises for a character that a
// DAT file cannot hold.
void Encode(const QString& text, std::size_t firstLine, EditorText& out)
{
    if (const auto unencodable = EncodeCp932(Units(text), out))
        throw EUnencodableCharacter(firstLine + unencodable->line - 1, unencodable->column, unencodable->character);
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

EditorText TMemo::Text() const
{
    EditorText text;
    if (!remembersLines_) {
        Encode(document()->toRawText(), 1, text);
        return text;
    }
    std::size_t line = 1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) text += "\r\n";
        const QString blockText = block.text();
        const auto* remembered = static_cast<const RememberedLine*>(block.userData());
        if (remembered && remembered->text == blockText)
            text += remembered->bytes;
        else
            Encode(blockText, line, text);
        line += 1 + static_cast<std::size_t>(blockText.count(QChar::LineSeparator));
    }
    return text;
}

std::size_t TMemo::TextLength() const
{
    return Text().size();
}

bool TMemo::Holds(const EditorText& text) const
{
    try {
        return text == Text();
    } catch (const EUnencodableCharacter&) {
        return false;  // a text a DAT file cannot hold is no file's text
    }
}

bool TMemo::ReplaceText(EditorText&& text)
{
    text.resize(std::strlen(text.c_str()));
    if (text.size() > Capacity()) return false;

    QString shown(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    PreferHugePages(shown.data(), text.size() * sizeof(QChar));
    const Cp932Decoding decoding = DecodeCp932(text, reinterpret_cast<char16_t*>(shown.data()));
    shown.truncate(static_cast<qsizetype>(decoding.length));
    std::vector<std::string> rememberedBytes;
    for (const auto& line : decoding.linesInOtherCodes) rememberedBytes.push_back(text.substr(line.offset, line.length));
    EditorText().swap(text);  // the bytes are not needed while Qt builds its document

    setPlainText(shown);
    shown = QString();
    for (std::size_t i = 0; i < rememberedBytes.size(); ++i) {
        QTextBlock block = document()->findBlockByNumber(static_cast<int>(decoding.linesInOtherCodes[i].line));
        block.setUserData(new RememberedLine(std::move(rememberedBytes[i]), block.text()));
    }
    remembersLines_ = !rememberedBytes.empty();
    return true;
}

void TMemo::SetUpdateMode(bool on)
{
    setUpdatesEnabled(!on);
}

void TMemo::NotifyTextChanged()
{
    emit Changed();
}

void TMemo::SetFontHeight(int pixels)
{
    QFont pixelFont = font();
    pixelFont.setPixelSize(pixels);
    setFont(pixelFont);
}

void TMemo::SetHideSelection(bool hide)
{
    hideSelection_ = hide;
    // Without the focus, the selection is drawn in the colours of unselected text.
    QPalette colours = palette();
    const auto unfocused = QPalette::Inactive;
    colours.setColor(unfocused, QPalette::Highlight, hide ? colours.color(unfocused, QPalette::Base) : colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(unfocused, QPalette::HighlightedText, hide ? colours.color(unfocused, QPalette::Text) : colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
}

// Qt 6.4's own insertion crashes on data without any format, which is what a clipboard nobody
// owns gives (after a fresh login, or once the program that copied has quit). A plain-text
// editor only ever takes the text, so it goes in through the normal editing path, as one undo
// step of its own like Qt's paste, not merged with the typing before it.
void TMemo::insertFromMimeData(const QMimeData* source)
{
    const QString text = source ? source->text() : QString();
    if (text.isEmpty()) return;
    QTextCursor undoStep = textCursor();
    undoStep.beginEditBlock();
    insertPlainText(text);
    undoStep.endEditBlock();
    ensureCursorVisible();
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    DrawByteMarks();
}

// A byte mark has no glyph of its own: it is drawn as a box holding the byte in hexadecimal.
void TMemo::DrawByteMarks()
{
    QPainter painter(viewport());
    QFont hexFont = font();
    hexFont.setPixelSize(std::max(6, font().pixelSize() * 2 / 3));
    painter.setFont(hexFont);
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF blockRect = blockBoundingGeometry(block).translated(offset);
        if (blockRect.top() > viewport()->height()) break;
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < text.size(); ++i) {
            if (!IsByteMark(text[i].unicode())) continue;
            const QTextLine line = layout->lineForTextPosition(i);
            if (!line.isValid()) continue;
            const qreal left = line.cursorToX(i);
            const qreal right = line.cursorToX(i + 1);
            const QRectF box(blockRect.left() + left, blockRect.top() + line.y(), std::max<qreal>(right - left, 1), line.height());
            painter.fillRect(box, QColor(255, 224, 224));
            painter.setPen(QColor(176, 0, 0));
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.drawText(box, Qt::AlignCenter, QString::number(text[i].unicode() - FirstByteMark, 16).toUpper().rightJustified(2, '0'));
        }
    }
}
