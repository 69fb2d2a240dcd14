#include "text_boundaries.h"

#include <string_view>
#include <vector>

namespace {

// What a character is to moves by word: a word is a run of one kind other than spaces. Japanese
// punctuation makes runs of its own, apart from ASCII punctuation.
enum class WordKind : unsigned char { Space, Punctuation, Other, JapanesePunctuation, Kanji, Hiragana, Katakana };

// The ASCII punctuation that Qt's own text controls part words at.
bool IsAsciiPunctuation(char32_t c)
{
    static constexpr std::u16string_view marks = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|";
    return c < 0x80 && marks.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

// Japanese punctuation: that of the CJK block, the katakana middle dot, the full-width forms of
// the ASCII punctuation above and the full- and half-width brackets, full stop and comma.
bool IsJapanesePunctuation(char32_t c)
{
    if (c >= 0x3001 && c <= 0x303F) return QChar::isPunct(c);
    if (c >= 0xFF01 && c <= 0xFF5E) return IsAsciiPunctuation(c - 0xFEE0);
    return c == 0x30FB || (c >= 0xFF5F && c <= 0xFF65);
}

// Marks that lengthen, voice or vary the kana or kanji before them and belong to its word.
bool JoinsTheCharacterBefore(char32_t c)
{
    return c == 0x30FC || c == 0xFF70 || c == 0x309B || c == 0x309C || c == 0xFF9E || c == 0xFF9F || (c >= 0x3031 && c <= 0x3035)
        || QChar::isMark(c);
}

WordKind KindOf(char32_t c, WordKind before)
{
    if (QChar::isSpace(c)) return WordKind::Space;
    if (c < 0x80) return IsAsciiPunctuation(c) ? WordKind::Punctuation : WordKind::Other;
    if (IsJapanesePunctuation(c)) return WordKind::JapanesePunctuation;
    if (JoinsTheCharacterBefore(c)) return before >= WordKind::Kanji ? before : WordKind::Other;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
        return WordKind::Kanji;
    case QChar::Script_Hiragana:
        return WordKind::Hiragana;
    case QChar::Script_Katakana:
        return WordKind::Katakana;
    default:
        return c == 0x3006 ? WordKind::Kanji : WordKind::Other;  // 〆 is of no script, but written as a kanji
    }
}

// The kind of each UTF-16 unit of a text; both units of a surrogate pair are of its character's kind.
std::vector<WordKind> KindsOf(QStringView text)
{
    std::vector<WordKind> kinds(static_cast<std::size_t>(text.size()));
    WordKind before = WordKind::Space;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
        before = KindOf(c, before);
        kinds[static_cast<std::size_t>(at)] = before;
        if (pair) kinds[static_cast<std::size_t>(++at)] = before;
    }
    return kinds;
}

class Words {
public:
    explicit Words(QStringView text) : kinds_(KindsOf(text)), size_(text.size()) { }

    qsizetype Next(qsizetype at) const
    {
        if (at >= size_) return at;
        if (Kind(at) != WordKind::Space) at = EndOfRun(at);
        while (at < size_ && Kind(at) == WordKind::Space) ++at;
        return at;
    }

    qsizetype Previous(qsizetype at) const
    {
        while (at > 0 && Kind(at - 1) == WordKind::Space) --at;
        if (at == 0) return at;
        const WordKind kind = Kind(at - 1);
        while (at > 0 && Kind(at - 1) == kind) --at;
        return at;
    }

    // The word of the character at `at`, or where that is a space, the word before it; at the
    // text's end, its last word, and nothing after spaces or punctuation there.
    std::pair<qsizetype, qsizetype> Around(qsizetype at) const
    {
        const auto spaceOrPunctuation = [](WordKind kind) {
            return kind == WordKind::Space || kind == WordKind::Punctuation || kind == WordKind::JapanesePunctuation;
        };
        const bool endsInASpaceOrPunctuation = at == size_ && at > 0 && spaceOrPunctuation(Kind(at - 1));
        const qsizetype start = at == 0 || endsInASpaceOrPunctuation ? at : Previous(at < size_ ? at + 1 : at);
        return {start, start < size_ && Kind(start) != WordKind::Space ? EndOfRun(start) : start};
    }

    bool IsJapanese(qsizetype at) const { return at >= 0 && at < size_ && Kind(at) >= WordKind::JapanesePunctuation; }

    WordKind Kind(qsizetype at) const { return kinds_[static_cast<std::size_t>(at)]; }

private:
    qsizetype EndOfRun(qsizetype at) const
    {
        const WordKind kind = Kind(at);
        while (at < size_ && Kind(at) == kind) ++at;
        return at;
    }

    std::vector<WordKind> kinds_;
    qsizetype size_;
};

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
    return Words(text).Next(at);
}

qsizetype PreviousWordStart(const QString& text, qsizetype at)
{
    return Words(text).Previous(at);
}

bool WordMoveGoesOn(const QString& before, QStringView after)
{
    if (before.isEmpty() || after.isEmpty()) return false;
    QString joined = before;
    const Words words(joined.append(after.left(2)));
    const qsizetype at = before.size();
    return words.Kind(at) == WordKind::Space || words.Kind(at) == words.Kind(at - 1);
}

std::pair<qsizetype, qsizetype> WordAround(const QString& text, qsizetype at, qsizetype under)
{
    const Words words(text);
    return words.Around(words.IsJapanese(under) || words.IsJapanese(at) ? under : at);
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
