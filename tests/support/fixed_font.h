#pragma once

#include <QFont>

// A font whose ASCII characters are all one width, half that of a Japanese character, so that
// places can be told in columns.
inline QFont FixedFont()
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(16);
    return font;
}
