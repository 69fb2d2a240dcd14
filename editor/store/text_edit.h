#pragma once

#include "text_change.h"
#include "text_store.h"

#include <string>

// One edit of the text as a step that can be undone and done again. Undoing swaps back the pieces
// the edit removed, so a line comes back with the very bytes it had. A run of typing, of Backspace
// or of Delete merges into one step while each goes on where the last one left the caret.
class TextEdit {
public:
    enum class Run { None, Typing, Backspace, Delete };

    // Will replace the units from `from` to `to` with `units`.
    TextEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, Run run = Run::None);

    void Do();  // the first time, or again after Undo
    void Undo();
    // What doing the edit changed, worked out while it is done: it walks the text up to the edit,
    // so only where someone listens.
    TextChange Change() const;
    // Takes in `next`, an edit of the same run done just after this one where this one left the
    // caret, touching the pieces this one put in or those beside them: undoing both is then one step.
    bool Merge(const TextEdit& next);
    Run RunOf() const { return run_; }

    TextPlace From() const { return from_; }
    // Where the replaced text ended before the edit.
    TextPlace To() const { return to_; }
    // Where the new units end, once done.
    TextPlace End() const { return end_; }

private:
    TextStore& store_;
    TextPlace from_;
    TextPlace to_;
    std::u16string units_;
    const Run run_;

    bool done_ = false;
    std::size_t first_ = 0;  // the first piece swapped
    std::size_t removed_ = 0;  // pieces
    std::size_t inserted_ = 0;
    // Those the edit removed while it is done, those it put in while it is undone.
    TextStore::HeldPieces out_;
    TextPlace end_;
};
