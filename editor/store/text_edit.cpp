#include "text_edit.h"

TextEdit::TextEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, bool measure)
    : store_(store), from_(from), to_(to), units_(std::move(units)), measure_(measure)
{
}

std::optional<TextChange> TextEdit::Do()
{
    if (!done_) {
        if (measure_) unitChange_ = TextChange{store_.OffsetOf(from_), store_.OffsetOf(to_) - store_.OffsetOf(from_), 0};
        change_ = store_.Replace(from_, to_, units_, &end_);
        if (unitChange_) unitChange_->added = store_.OffsetOf(end_) - unitChange_->from;
        units_.clear();
        done_ = true;
    } else {
        store_.SwapPieces(change_.first, change_.removed.size(), std::move(undone_));
    }
    return unitChange_;
}

std::optional<TextChange> TextEdit::Undo()
{
    undone_ = store_.SwapPieces(change_.first, change_.inserted, change_.removed);
    if (!unitChange_) return std::nullopt;
    return TextChange{unitChange_->from, unitChange_->added, unitChange_->removed};
}

bool TextEdit::Merge(const TextEdit& next)
{
    const std::size_t nextLast = next.change_.first + next.change_.removed.size();
    if (next.from_ != end_ || next.change_.first < change_.first || nextLast > change_.first + change_.inserted) return false;
    change_.inserted = change_.inserted - next.change_.removed.size() + next.change_.inserted;
    end_ = next.end_;
    // The next edit began where this one's text ended, so what it removed followed what this removed.
    if (unitChange_ && next.unitChange_) {
        unitChange_->removed += next.unitChange_->removed;
        unitChange_->added += next.unitChange_->added;
    } else {
        unitChange_.reset();
    }
    return true;
}
