#pragma once

#include "editor/store/text_edit.h"

#include <QUndoCommand>

#include <functional>

// An edit of the text as a step of Qt's undo history; typed text merges into the typing before it.
class EditCommand : public QUndoCommand {
public:
    // After the edit is done or undone: the selection to show (anchor, caret), whose caret is
    // where the changed text ends, and what changed where the edit measures it (see TextEdit).
    using Show = std::function<void(TextPlace, TextPlace, const std::optional<TextChange>&)>;

    EditCommand(TextStore& store, TextPlace from, TextPlace to, std::u16string units, bool typing, bool measure, Show show)
        : edit_(store, from, to, std::move(units), measure), typing_(typing), show_(std::move(show))
    {
    }

    void redo() override
    {
        const auto change = edit_.Do();
        show_(edit_.End(), edit_.End(), change);
    }
    void undo() override
    {
        const auto change = edit_.Undo();
        show_(edit_.From(), edit_.To(), change);
    }
    int id() const override { return typing_ ? TypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override { return edit_.Merge(static_cast<const EditCommand*>(other)->edit_); }

private:
    static constexpr int TypingId = 1;

    TextEdit edit_;
    const bool typing_;
    Show show_;
};
