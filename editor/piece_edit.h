#pragma once

#include "editor/store/text_store.h"

#include <QUndoCommand>

#include <functional>

// One edit of the editor's text as a step of its undo history. Undoing swaps back the pieces the
// edit removed, so a line comes back with the very bytes it had. A run of typing, of Backspace
// or of Delete merges into one step while each goes on where the last one left the caret.
class PieceEdit : public QUndoCommand {
public:
    enum class Run { None, Typing, Backspace, Delete };

    // After the edit is done or undone: where the changed text begins, and the selection to show
    // (anchor, caret), whose caret is where the changed text ends.
    using ShowSelection = std::function<void(TextPlace, TextPlace, TextPlace)>;

    PieceEdit(TextStore& store, TextPlace from, TextPlace to, std::u16string units, Run run, ShowSelection show);

    void redo() override;
    void undo() override;
    int id() const override { return run_ == Run::None ? -1 : static_cast<int>(run_); }
    bool mergeWith(const QUndoCommand* other) override;

private:
    TextStore& store_;
    TextPlace from_;
    TextPlace to_;
    std::u16string units_;
    const Run run_;
    ShowSelection show_;

    bool done_ = false;
    PieceChange change_;
    std::vector<TextPiece> undone_;  // the pieces the edit put in, while it is undone
    TextPlace end_;
};
