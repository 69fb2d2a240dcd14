#pragma once

#include "text_change.h"
#include "text_store.h"

#include <optional>
#include <string>

// One edit of the text as a step that can be undone and done again. Undoing swaps back the pieces
// the edit removed, so a line comes back with the very bytes it had. Typing merges into one step
// while it goes on at the place where the last typed character ended.
class TextEdit {
public:
    // Will replace the units from `from` to `to` with `units`. Where `measure` is set, the edit
    // works out what it changes as offsets, which walks the text up to it.
    TextEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, bool measure);

    // Each returns what it changed, where measured.
    std::optional<TextChange> Do();  // the first time, or again after Undo
    std::optional<TextChange> Undo();
    // Takes in `next`, done just after this one, where it began where this one's text ended and
    // changed only pieces this one put in: undoing both is then one step.
    bool Merge(const TextEdit& next);

    TextPlace From() const { return from_; }
    // Where the replaced text ended before the edit.
    TextPlace To() const { return to_; }
    // Where the new units end, once done.
    TextPlace End() const { return end_; }

private:
    TextStore& store_;
    const TextPlace from_;
    const TextPlace to_;
    std::u16string units_;
    const bool measure_;

    bool done_ = false;
    PieceChange change_;
    std::vector<TextPiece> undone_;  // the pieces the edit put in, while it is undone
    TextPlace end_;
    std::optional<TextChange> unitChange_;  // as done; undoing swaps removed and added
};
