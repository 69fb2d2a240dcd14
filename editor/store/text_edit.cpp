#include "text_edit.h"

TextEdit::TextEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units)
    : store_(store), from_(from), to_(to), units_(std::move(units))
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

bool TextEdit::Merge(const TextEdit& next)
{
    const std::size_t nextLast = next.change_.first + next.change_.removed.size();
    if (next.from_ != end_ || next.change_.first < change_.first || nextLast > change_.first + change_.inserted) return false;
    change_.inserted = change_.inserted - next.change_.removed.size() + next.change_.inserted;
    end_ = next.end_;
    return true;
}
