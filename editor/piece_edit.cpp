/*
 * Makes one edit of the text undoable. The first redo replaces the stretch in the store and notes
 * which pieces went out and came in; later undo and redo swap those pieces back and forth. Both
 * end by passing the places to select to the callback.
 */
#include "piece_edit.h"

PieceEdit::PieceEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, bool typing, ShowSelection show)
    : store_(store), from_(from), to_(to), units_(std::move(units)), typing_(typing), show_(std::move(show))
{
}

void PieceEdit::redo()
{
    if (!done_) {
        change_ = store_.Replace(from_, to_, units_, &end_);
        units_.clear();
        done_ = true;
    } else {
        store_.SwapPieces(change_.first, change_.removed.size(), std::move(undone_));
    }
    show_(from_, end_, end_);
}

void PieceEdit::undo()
{
    undone_ = store_.SwapPieces(change_.first, change_.inserted, change_.removed);
    show_(from_, from_, to_);
}

bool PieceEdit::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const PieceEdit*>(other);
    const std::size_t nextLast = next->change_.first + next->change_.removed.size();
    // The next edit must begin where this one ended and replace only pieces this one put in; then
    // the pieces first removed are enough to undo both.
    if (next->from_ != end_ || next->change_.first < change_.first || nextLast > change_.first + change_.inserted) return false;
    // One piece put in and then replaced by two counts 1 - 1 + 2 = 2.
    change_.inserted = change_.inserted - next->change_.removed.size() + next->change_.inserted;
    end_ = next->end_;
    return true;
}
