#pragma once

#include "editor/store/text_change.h"
#include "editor/store/text_store.h"

#include <QUndoCommand>

#include <functional>
#include <optional>

// One edit of the editor's text as a step of its undo history. Undoing swaps back the pieces the
// edit removed, so a line comes back with the very bytes it had. Typing merges into one step
// while it goes on at the place where the last typed character ended.
class PieceEdit : public QUndoCommand {
public:
    // After the edit is done or undone: where the changed text begins, and the selection to show
    // (anchor, caret), whose caret is where the changed text ends.
    using ShowSelection = std::function<void(TextPlace, TextPlace, TextPlace)>;
    // Then what changed, only where a listener was given: counting units walks the text.
    using Report = std::function<void(const TextChange&)>;

    PieceEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, bool typing, ShowSelection show, Report report = {});

    void redo() override;
    void undo() override;
    int id() const override { return typing_ ? TypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    static constexpr int TypingId = 1;

    TextStore& store_;
    const TextPlace from_;
    const TextPlace to_;
    std::u16string units_;
    const bool typing_;
    ShowSelection show_;
    Report report_;

    bool done_ = false;
    PieceChange change_;
    std::vector<TextPiece> undone_;  // the pieces the edit put in, while it is undone
    TextPlace end_;
    std::optional<TextChange> unitChange_;  // as done; undoing swaps removed and added
};
