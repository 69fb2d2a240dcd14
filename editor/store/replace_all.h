#pragma once

#include "text_search.h"
#include "text_store.h"

#include <string_view>
#include <vector>

// Replacing every match at once: only the pieces that hold a match are swapped, each group of
// pieces sharing matches for edited pieces of its units with the matches replaced, so every
// other piece keeps its bytes as read and one swap back brings them all back.
struct Replacement {
    std::vector<TextStore::PieceSwap> swaps;
    TextPlace lastEnd;  // after the last replaced text, once the swaps are made
};

// `matches` in order, apart, each within a line; `units` hold no line break.
Replacement ReplacementOf(const TextStore& store, const std::vector<TextMatch>& matches, std::u16string_view units);
