#include "code_page_glyphs.h"

#include "cp932/cp932_codec.h"
#include "cp932/lead_bytes.h"

#include <QRawFont>
#include <QTextLayout>

#include <string>

namespace {

// Characters laid out at a time: a millisecond or two of loading glyphs.
constexpr qsizetype SliceCharacters = 128;

}  // namespace

const QString& CodePageGlyphs::Characters()
{
    static const QString characters = [] {
        const LeadByteSet& leads = DatLeadBytes();
        std::string bytes;
        for (int byte = 0x20; byte < 0x100; ++byte) {
            if (byte == 0x7F || leads.Contains(static_cast<unsigned char>(byte))) continue;
            bytes += static_cast<char>(byte);
        }
        for (int lead = 0x81; lead < 0x100; ++lead) {
            if (!leads.Contains(static_cast<unsigned char>(lead))) continue;
            for (int trail = 0x40; trail < 0xFD; ++trail) {
                if (trail == 0x7F) continue;
                bytes += static_cast<char>(lead);
                bytes += static_cast<char>(trail);
            }
        }
        QString decoded = QString::fromStdU16String(DecodeCp932(bytes));
        // Byte marks and the user-defined area have glyphs in no font.
        decoded.removeIf([](QChar c) { return c.unicode() >= 0xE000 && c.unicode() < 0xF900; });
        return decoded;
    }();
    return characters;
}

bool CodePageGlyphs::LoadALittleMore(const QFont& font)
{
    if (font != font_) {
        font_ = font;
        next_ = 0;
    }
    const QString& characters = Characters();
    if (next_ >= characters.size()) return false;
    // A character the font lacks would load a fallback font that a text may never need.
    const QRawFont primary = QRawFont::fromFont(font_);
    QString slice;
    for (const QChar character : characters.mid(next_, SliceCharacters))
        if (primary.supportsCharacter(character)) slice += character;
    QTextLayout layout(slice, font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    next_ += SliceCharacters;
    return true;
}
