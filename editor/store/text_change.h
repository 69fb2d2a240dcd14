#pragma once

#include <cstddef>

// What an edit, its undo or its redo changed, as Qt's text document tells it: at `from`,
// `removed` units gave way to `added` units. Offsets count the UTF-16 units of the text as
// shown, one for each line break.
struct TextChange {
    std::size_t from = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
    friend bool operator==(const TextChange&, const TextChange&) = default;
};
