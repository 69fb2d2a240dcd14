/*
 * Steps a QTextBoundaryFinder through a text to find where words and items begin and end. Each
 * public function places a finder at an index, and Seek moves it from there, one boundary at a
 * time, until a wanted reason or the text's edge turns up.
 */
#include "text_boundaries.h"

namespace {

// Moves the finder on (or back) to the nearest boundary that it gives one of `reasons` for, or
// to the text's edge, and returns where that is.
qsizetype Seek(QTextBoundaryFinder& finder, bool forward, QTextBoundaryFinder::BoundaryReasons reasons)
{
    const qsizetype edge = forward ? finder.string().size() : 0;
    if (finder.position() == edge) return edge;  // the finder would leave the text
    while (true) {
        // The finder moves before its reasons are looked at, so the boundary it stands on is not
        // the answer: in "ab cd" from 0, a search for StartOfItem passes 2, where "ab" ends, and
        // gives 3.
        const qsizetype at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (at < 0) return edge;
        if (at == edge || finder.boundaryReasons() & reasons) return at;
    }
}

}  // namespace

qsizetype NextWordStart(const QString& text, qsizetype at)
{
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at);
    return Seek(words, true, QTextBoundaryFinder::StartOfItem);
}

qsizetype PreviousWordStart(const QString& text, qsizetype at)
{
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at);
    return Seek(words, false, QTextBoundaryFinder::StartOfItem);
}

std::pair<qsizetype, qsizetype> WordAround(const QString& text, qsizetype at)
{
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at);
    // In "ab cd", index 2 ends a word and starts none, so the search goes back and gives {0, 2};
    // index 3 starts "cd" and gives {3, 5}.
    const bool afterWord = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem)
        && !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem);
    const qsizetype start = words.isAtBoundary() && !afterWord ? at : Seek(words, false, QTextBoundaryFinder::BreakOpportunity);
    if (afterWord) words.setPosition(at - 1);
    return {start, Seek(words, true, QTextBoundaryFinder::BreakOpportunity)};
}

std::pair<qsizetype, qsizetype> ItemAround(const QString& text, qsizetype at, QTextBoundaryFinder::BoundaryType type)
{
    QTextBoundaryFinder finder(type, text);
    const QTextBoundaryFinder::BoundaryReasons itemEdges = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    finder.setPosition(at);
    // Starts and ends both count here, so a gap is an item too: by words, "ab cd" at 2 gives {2,
    // 3}, the space.
    const qsizetype start = finder.isAtBoundary() && finder.boundaryReasons() & itemEdges ? at : Seek(finder, false, itemEdges);
    return {start, Seek(finder, true, itemEdges)};
}
