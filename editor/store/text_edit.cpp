#include "text_edit.h"

TextEdit::TextEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, Run run)
    : store_(store), from_(from), to_(to), units_(std::move(units)), run_(run)
{
}

void TextEdit::Do()
{
    if (!done_) {
        change_ = store_.Replace(from_, to_, units_, &end_);
        units_.clear();
        done_ = true;
    } else {
        store_.SwapPieces(change_.first, change_.removed.size(), std::move(undone_));
    }
}

void TextEdit::Undo()
{
    undone_ = store_.SwapPieces(change_.first, change_.inserted, change_.removed);
}

// The new units run from `from_` to `end_`; what the pieces put in and the pieces taken out hold
// around them is alike, so the units removed differ from those added as their lengths do.
TextChange TextEdit::Change() const
{
    const std::size_t from = store_.OffsetOf(from_);
    const std::size_t added = store_.OffsetOf(end_) - from;
    std::size_t inserted = 0;
    for (std::size_t i = 0; i < change_.inserted; ++i) inserted += store_.ShownLength(store_.Piece(change_.first + i));
    std::size_t removed = 0;
    for (const TextPiece& piece : change_.removed) removed += store_.ShownLength(piece);
    return {from, added + removed - inserted, added};
}

// The two edits become one change of the pieces before the first: those the second removed
// around what the first put in, with those the first removed in their place.
bool TextEdit::Merge(const TextEdit& next)
{
    if ((run_ == Run::Backspace ? next.to_ : next.from_) != end_) return false;
    const std::size_t first = change_.first;
    const std::size_t firstEnd = first + change_.inserted;
    const std::size_t nextFirst = next.change_.first;
    const std::size_t nextEnd = nextFirst + next.change_.removed.size();
    if (nextFirst > firstEnd || nextEnd < first) return false;
    const std::size_t start = std::min(first, nextFirst);
    const std::size_t end = std::max(firstEnd, nextEnd);
    std::vector<TextPiece> removed;
    for (std::size_t i = nextFirst; i < first; ++i) removed.push_back(next.change_.removed[i - nextFirst]);
    removed.insert(removed.end(), change_.removed.begin(), change_.removed.end());
    for (std::size_t i = std::max(firstEnd, nextFirst); i < nextEnd; ++i) removed.push_back(next.change_.removed[i - nextFirst]);
    change_ = {start, std::move(removed), end - start - next.change_.removed.size() + next.change_.inserted};
    end_ = next.end_;
    // Undone, a run selects what it took; a run of Delete beyond its first piece, where the
    // units it took are no longer counted, leaves the caret where it stayed.
    if (run_ == Run::Backspace) from_ = next.from_;
    const bool onePiece = to_.piece == from_.piece && next.from_.piece == from_.piece && next.to_.piece == from_.piece;
    if (run_ == Run::Delete) to_ = onePiece ? TextPlace{to_.piece, to_.unit + next.to_.unit - next.from_.unit} : from_;
    return true;
}
