#pragma once

#include <QString>
#include <QTextBoundaryFinder>

#include <utility>

// Words and other units of a text, by QTextBoundaryFinder's rules.

// Where the next word after `at` starts, or the text's end.
qsizetype NextWordStart(const QString& text, qsizetype at);
// Where the word before `at` starts, or the text's start.
qsizetype PreviousWordStart(const QString& text, qsizetype at);
// The word around `at`; just after a word (before a space or at the text's end), that word, as
// in Qt's own text controls.
std::pair<qsizetype, qsizetype> WordAround(const QString& text, qsizetype at);
// The item around `at`: from the last boundary at or before it that starts or ends an item, to
// the next such boundary, as Qt's own text interface finds them.
std::pair<qsizetype, qsizetype> ItemAround(const QString& text, qsizetype at, QTextBoundaryFinder::BoundaryType type);
