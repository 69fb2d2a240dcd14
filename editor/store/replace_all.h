#pragma once

#include "text_search.h"
#include "text_store.h"

#include <string_view>
#include <vector>

// Replacing every match at once: only the pieces that hold a match are swapped, each group of
// pieces sharing matches for the same pieces cut where the matches start and end, with the
// replacement's edited pieces between; one copy of those serves every match. A line with a
// match is written as the encoder writes its text, so the rest of its pieces stay bytes as read
// where those are the same bytes. Memory grows by a few pieces for each match, not by the lines
// that hold one, and one swap back brings every piece back.
struct Replacement {
    TextStore::PieceSwaps swaps;
    TextPlace lastEnd;  // after the last replaced text, once the swaps are made
};

// `matches` in order, apart, each within a line; `units` hold no line break.
Replacement ReplacementOf(const TextStore& store, const std::vector<TextMatch>& matches, std::u16string_view units);
