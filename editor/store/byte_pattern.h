#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A text to find as the code page 932 bytes it can stand in, so that text as read is searched
// without decoding it: every code of each character (the NEC and IBM codes of one character,
// and where case is ignored, the codes of every character that folds alike). No character has
// codes of two lengths, so each form of the text has the same length. A quick filter on two of
// its bytes finds candidates; each is then decoded as the editor shows it and compared.
class BytePattern {
public:
    // Nothing where a character of `text` stands in no bytes as read (a character the code page
    // cannot hold, a surrogate): then only edited text can hold it.
    static std::optional<BytePattern> Of(std::u16string_view text, bool caseSensitive);

    std::size_t Length() const { return length_; }

    // Calls found(at) for the start of each match that lies wholly in `bytes`, which begin a
    // character and hold whole lines or pieces of one, in order while it returns true. Asks
    // keepGoing(searched) between stretches of a few megabytes, with the bytes searched so far;
    // false when it said stop.
    bool FindIn(std::string_view bytes, const std::function<bool(std::size_t)>& found,
        const std::function<bool(std::size_t searched)>& keepGoing) const;

    // Whether the match candidate at `at` is one: it starts and ends between characters (as the
    // editor shows them) and reads as the text. `knownStart` begins a character, at or before
    // `at`; it is moved on to the start of the character at `at`.
    bool MatchesAt(std::string_view bytes, std::size_t& knownStart, std::size_t at) const;

private:
    static constexpr std::size_t MaxSetBytes = 8;
    // The bytes one place of the pattern may hold; no filtering there where there are too many.
    struct ByteSet {
        std::array<unsigned char, MaxSetBytes> bytes{};
        std::size_t count = 0;
        bool any = false;
    };

    std::u16string text_;
    bool caseSensitive_ = true;
    std::size_t length_ = 0;
    std::size_t first_ = 0;  // the two places the filter looks at
    std::size_t second_ = 0;
    ByteSet firstSet_;
    ByteSet secondSet_;

    bool InSets(const unsigned char* at) const;
};
