#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <utility>

// Words and other units of a text.
//
// Moves by word and double clicks follow Qt's own text controls: a run of characters that are
// neither spaces nor the ASCII punctuation Qt parts words at is a word, and so is a run of that
// punctuation; a move forward also steps over the spaces after a word. Japanese text, which has
// no spaces between words, is parted further by script: a run of kanji, of hiragana or of
// katakana is a word (a long vowel mark, a voiced mark or a variation selector goes with the
// character before it), and Japanese punctuation parts words as ASCII punctuation does.

// Where Ctrl+Right from `at` stops: the start of the next word, or the text's end.
qsizetype NextWordStart(const QString& text, qsizetype at);
// Where Ctrl+Left from `at` stops: the start of the word before, or the text's start.
qsizetype PreviousWordStart(const QString& text, qsizetype at);
// Whether a move by word that reaches the end of `before` goes on into `after`, the text of the
// same line that follows it: on through spaces, or through a word that `after` goes on with.
bool WordMoveGoesOn(const QString& before, QStringView after);
// The word a double click selects, from `at`, the place nearest the point, and `under`, the
// character under it. As in Qt's own text controls, the word that starts or goes on at `at`, or
// where a space follows `at`, the word before it, and nothing after the spaces that end a text.
// Where Japanese is clicked or follows `at`, the word of the character clicked.
std::pair<qsizetype, qsizetype> WordAround(const QString& text, qsizetype at, qsizetype under);
// The item around `at`: from the last boundary at or before it that starts or ends an item, to
// the next such boundary, as Qt's own text interface finds them.
std::pair<qsizetype, qsizetype> ItemAround(const QString& text, qsizetype at, QTextBoundaryFinder::BoundaryType type);
