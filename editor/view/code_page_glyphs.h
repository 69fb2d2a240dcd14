#pragma once

#include <QFont>
#include <QString>

// Every character of code page 932 that a font has, laid out in it a few at a time while the
// editor is idle, so that the font has loaded their glyphs before a text needs them: the first
// layout of a page of kanji not shown before costs more in loading glyphs than in laying it out.
class CodePageGlyphs {
public:
    // Lays out the next few characters in the font; false where all of them are, in that font.
    bool LoadALittleMore(const QFont& font);
    bool Loaded(const QFont& font) const { return font == font_ && next_ >= Characters().size(); }

private:
    static const QString& Characters();

    QFont font_;
    qsizetype next_ = 0;
};
