#pragma once

#include "editor/store/text_change.h"
#include "editor/store/text_store.h"

#include <QUndoCommand>

#include <functional>
#include <optional>

// Many swaps of pieces as one step of the undo history, as replacing every match makes them:
// doing and undoing each swap the pieces back in one pass, so undoing brings back the very bytes.
class PieceSwapsEdit : public QUndoCommand {
public:
    struct Selection {
        TextPlace anchor;
        TextPlace caret;
    };
    // Whether anyone listens for what changed, which is worked out only then.
    using Listened = std::function<bool()>;
    // After the swaps are made or undone: where the changed text begins, the selection to show,
    // whose caret is at or after the end of what changed, and what changed where it was listened for.
    using Show = std::function<void(TextPlace, TextPlace, TextPlace, const std::optional<TextChange>&)>;

    PieceSwapsEdit(TextStore& store, TextStore::PieceSwaps swaps, Selection done, Selection undone, Listened listened, Show show);

    void redo() override { Swap(done_); }
    void undo() override { Swap(undone_); }

private:
    void Swap(const Selection& selection);
    std::size_t OffsetBefore(std::size_t piece) const;

    TextStore& store_;
    TextStore::PieceSwaps swaps_;  // those that make the step, or undo it once made
    const Selection done_;
    const Selection undone_;
    Listened listened_;
    Show show_;
};
