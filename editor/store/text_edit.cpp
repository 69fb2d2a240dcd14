#include "text_edit.h"

TextEdit::TextEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, Run run)
    : store_(store), from_(from), to_(to), units_(std::move(units)), run_(run)
{
}

void TextEdit::Do()
{
    if (!done_) {
        TextStore::HeldChange change = store_.ReplaceHeld(from_, to_, units_, &end_);
        units_.clear();
        first_ = change.first;
        removed_ = change.removed.Size();
        inserted_ = change.inserted;
        out_ = std::move(change.removed);
        done_ = true;
    } else {
        out_ = store_.SwapHeld(first_, removed_, std::move(out_));
    }
}

void TextEdit::Undo()
{
    out_ = store_.SwapHeld(first_, inserted_, std::move(out_));
}

// The new units run from `from_` to `end_`; what the pieces put in and the pieces taken out hold
// around them is alike, so the units removed differ from those added as their lengths do.
TextChange TextEdit::Change() const
{
    const std::size_t from = store_.OffsetOf(from_);
    const std::size_t added = store_.OffsetOf(end_) - from;
    std::size_t inserted = 0;
    for (std::size_t i = 0; i < inserted_; ++i) inserted += store_.ShownLength(store_.Piece(first_ + i));
    return {from, added + store_.ShownLength(out_) - inserted, added};
}

// The two edits become one change of the pieces before the first: those the second removed
// around what the first put in, with those the first removed in their place.
bool TextEdit::Merge(const TextEdit& next)
{
    if ((run_ == Run::Backspace ? next.to_ : next.from_) != end_) return false;
    const std::size_t firstEnd = first_ + inserted_;
    const std::size_t nextFirst = next.first_;
    const std::size_t nextEnd = nextFirst + next.removed_;
    if (nextFirst > firstEnd || nextEnd < first_) return false;
    const std::size_t start = std::min(first_, nextFirst);
    const std::size_t end = std::max(firstEnd, nextEnd);
    TextStore::HeldPieces removed = next.out_.Copy(0, first_ > nextFirst ? first_ - nextFirst : 0);
    removed.Append(std::move(out_));
    const std::size_t after = std::max(firstEnd, nextFirst);
    removed.Append(next.out_.Copy(after - nextFirst, nextEnd > after ? nextEnd - after : 0));
    inserted_ = end - start - next.removed_ + next.inserted_;
    first_ = start;
    removed_ = removed.Size();
    out_ = std::move(removed);
    end_ = next.end_;
    // Undone, a run selects what it took; a run of Delete beyond its first piece, where the
    // units it took are no longer counted, leaves the caret where it stayed.
    if (run_ == Run::Backspace) from_ = next.from_;
    const bool onePiece = to_.piece == from_.piece && next.from_.piece == from_.piece && next.to_.piece == from_.piece;
    if (run_ == Run::Delete) to_ = onePiece ? TextPlace{to_.piece, to_.unit + next.to_.unit - next.from_.unit} : from_;
    return true;
}
