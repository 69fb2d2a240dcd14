#pragma once

#include <QString>

#include <random>

// Japanese prose with ASCII tokens such as "[S00598]ABC", and with `spaces` a space now and then,
// in one line: longer than 64 KiB as Shift_JIS from about 33,000 units on.
inline QString JapaneseLine(qsizetype units, unsigned seed, bool spaces = false)
{
    static const QString kanji = u"日本語文字事泣全角漢字学校先生時間東京大阪"_qs;
    std::mt19937 random(seed);
    QString line;
    while (line.size() < units) {
        const unsigned kind = random() % 40;
        if (kind == 0)
            line += QStringLiteral("[S%1]ABC").arg(random() % 100000, 5, 10, QLatin1Char('0'));
        else if (kind == 1 && spaces)
            line += u' ';
        else if (kind < 15)
            line += kanji.at(random() % kanji.size());
        else
            line += QChar(static_cast<char16_t>(0x3042 + random() % 80));  // hiragana
    }
    line.truncate(units);
    return line;
}
