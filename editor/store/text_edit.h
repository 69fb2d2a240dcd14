#pragma once

#include "text_change.h"
#include "text_store.h"

#include <string>

// One edit of the text as a step that can be undone and done again. Undoing swaps back the pieces
// the edit removed, so a line comes back with the very bytes it had. Typing merges into one step
// while it goes on at the place where the last typed character ended.
class TextEdit {
public:
    // Will replace the units from `from` to `to` with `units`.
    TextEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units);

    void Do();  // the first time, or again after Undo
    void Undo();
    // What doing the edit changed, worked out while it is done: it walks the text up to the edit,
    // so only where someone listens.
    TextChange Change() const;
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

    bool done_ = false;
    PieceChange change_;
    std::vector<TextPiece> undone_;  // the pieces the edit put in, while it is undone
    TextPlace end_;
};
