#pragma once

#include "editor/store/text_edit.h"

#include <QUndoCommand>

#include <functional>
#include <optional>

// An edit of the text as a step of Qt's undo history; a run of typing, Backspace or Delete merges.
class EditCommand : public QUndoCommand {
public:
    // Whether anyone listens for what changed, which is worked out only then.
    using Listened = std::function<bool()>;
    // After the edit is done or undone: where the changed text begins, the selection to show
    // (anchor, caret), whose caret is where the changed text ends, and what changed where it was
    // listened for.
    using Show = std::function<void(TextPlace, TextPlace, TextPlace, const std::optional<TextChange>&)>;

    EditCommand(TextStore& store, TextPlace from, TextPlace to, std::u16string units, TextEdit::Run run, Listened listened, Show show)
        : edit_(store, from, to, std::move(units), run), listened_(std::move(listened)), show_(std::move(show))
    {
    }

    void redo() override
    {
        edit_.Do();
        show_(edit_.From(), edit_.End(), edit_.End(), listened_() ? std::optional(edit_.Change()) : std::nullopt);
    }
    void undo() override
    {
        std::optional<TextChange> change;
        if (listened_()) {
            const TextChange done = edit_.Change();
            change = TextChange{done.from, done.added, done.removed};
        }
        edit_.Undo();
        // The caret after what came back, nothing selected, as in Qt's own text controls.
        show_(edit_.From(), edit_.To(), edit_.To(), change);
    }
    int id() const override { return edit_.RunOf() == TextEdit::Run::None ? -1 : static_cast<int>(edit_.RunOf()); }
    bool mergeWith(const QUndoCommand* other) override { return edit_.Merge(static_cast<const EditCommand*>(other)->edit_); }

private:
    TextEdit edit_;
    Listened listened_;
    Show show_;
};
