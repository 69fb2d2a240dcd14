#pragma once

#include "editor/store/text_edit.h"

#include <QUndoCommand>

#include <functional>

// An edit of the text as a step of Qt's undo history; typed text merges into the typing before it.
class EditCommand : public QUndoCommand {
public:
    // After the edit is done or undone: where the changed text begins, and the selection to show
    // (anchor, caret), whose caret is where the changed text ends.
    using ShowSelection = std::function<void(TextPlace, TextPlace, TextPlace)>;
    // Then what changed, only where a listener was given: counting units walks the text.
    using Report = std::function<void(const TextChange&)>;

    EditCommand(TextStore& store, TextPlace from, TextPlace to, std::u16string units, bool typing, ShowSelection show, Report report = {})
        : edit_(store, from, to, std::move(units), static_cast<bool>(report)), typing_(typing), show_(std::move(show)),
          report_(std::move(report))
    {
    }

    void redo() override
    {
        const auto change = edit_.Do();
        show_(edit_.From(), edit_.End(), edit_.End());
        if (change) report_(*change);
    }
    void undo() override
    {
        const auto change = edit_.Undo();
        show_(edit_.From(), edit_.From(), edit_.To());
        if (change) report_(*change);
    }
    int id() const override { return typing_ ? TypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override { return edit_.Merge(static_cast<const EditCommand*>(other)->edit_); }

private:
    static constexpr int TypingId = 1;

    TextEdit edit_;
    const bool typing_;
    ShowSelection show_;
    Report report_;
};
