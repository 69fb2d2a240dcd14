#include "piece_swaps_edit.h"

PieceSwapsEdit::PieceSwapsEdit(
    TextStore& store, TextStore::PieceSwaps swaps, Selection done, Selection undone, Listened listened, Show show)
    : store_(store), swaps_(std::move(swaps)), done_(done), undone_(undone), listened_(std::move(listened)), show_(std::move(show))
{
}

// The offset where the piece begins, or the text's end.
std::size_t PieceSwapsEdit::OffsetBefore(std::size_t piece) const
{
    if (piece < store_.PieceCount()) return store_.OffsetOf({piece, 0});
    const std::size_t last = store_.PieceCount() - 1;
    return store_.OffsetOf({last, store_.UnitLength(last)});
}

void PieceSwapsEdit::Swap(const Selection& selection)
{
    if (swaps_.empty()) return;
    const auto& spans = swaps_.spans;
    // One change from the first swapped piece to the end of the last, all between them unchanged or not.
    std::optional<TextChange> change;
    if (listened_()) {
        const std::size_t from = OffsetBefore(spans.front().first);
        change = TextChange{from, OffsetBefore(spans.back().first + spans.back().count) - from, 0};
    }
    swaps_ = store_.SwapPieceRuns(std::move(swaps_));
    if (change) change->added = OffsetBefore(spans.back().first + spans.back().count) - change->from;
    show_({spans.front().first, 0}, selection.anchor, selection.caret, change);
}
