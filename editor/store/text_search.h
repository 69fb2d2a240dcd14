#pragma once

#include "byte_pattern.h"
#include "piece_cursor.h"
#include "text_store.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A stretch of the text that reads as the text to find; `to` is the place after it.
struct TextMatch {
    TextPlace from;
    TextPlace to;
    friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

// Finds a text (without line breaks) in the store as it is shown, case folded as Qt compares
// strings where case is ignored. Text as read is searched in its bytes, edited pieces and where
// they meet the rest of their line in UTF-16; a match never starts or ends inside a character
// and lies within one line, across its pieces. A long search asks keepGoing(searched, total)
// every few megabytes and stops when it says so: it has searched `searched` of the `total` bytes
// it has to (as ByteLengthBound() counts them, an edited unit two), never fewer than it told last.
class TextSearch {
public:
    using KeepGoing = std::function<bool(std::size_t searched, std::size_t total)>;
    struct Outcome {
        std::optional<TextMatch> match;
        bool stopped = false;
    };

    TextSearch(const TextStore& store, std::u16string text, bool caseSensitive);

    // The first match that starts at or after `from`, else the first in the text. Each searches
    // the text once at most, wrapping around, so it has the whole text to search.
    Outcome Next(TextPlace from, const KeepGoing& keepGoing) const;
    // The last match that starts before `before`, else the last in the text.
    Outcome Previous(TextPlace before, const KeepGoing& keepGoing) const;
    // Every match in order, each starting after the one before ends; nothing when stopped.
    std::optional<std::vector<TextMatch>> All(const KeepGoing& keepGoing) const;

private:
    using Found = std::function<bool(const TextMatch&)>;
    // How far a search has come: the bytes of the pieces searched, told to keepGoing.
    struct Progress {
        const KeepGoing& keepGoing;
        std::size_t total;
        std::size_t done = 0;
        // `more` bytes past those done are searched too.
        bool Ask(std::size_t more) const { return keepGoing(done + more, total); }
    };

    // Calls found(match), in order while it returns true, for the matches in the lines from the
    // one that starts at piece `first` to the one that ends before piece `end`. False when stopped.
    bool Scan(std::size_t first, std::size_t end, const Found& found, Progress& progress) const;
    // The same for one line of `count` pieces from `at` that holds an edited piece: in its
    // units, but for long stretches as read. False when stopped.
    bool ScanUnits(PieceCursor at, std::size_t count, const Found& found, Progress& progress) const;
    // Calls found(match) for the matches that lie wholly in the bytes from `startByte` to
    // `endByte`, those of the unedited pieces from `first` to `last` in a row; false when stopped.
    // It tells `progress` of the bytes as it searches them, and leaves the caller to count them done.
    bool SearchBytes(const PieceCursor& first, std::size_t last, std::size_t startByte, std::size_t endByte, const Found& found,
        const Progress& progress) const;
    std::size_t LineStart(std::size_t line) const;

    const TextStore& store_;
    std::u16string text_;
    bool caseSensitive_;
    std::optional<BytePattern> bytes_;
};
