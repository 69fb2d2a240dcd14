#pragma once

#include "editor/store/text_change.h"
#include "editor/store/text_edit.h"
#include "editor/store/text_search.h"
#include "editor/store/text_store.h"

#include <QString>
#include <QUndoStack>

#include <cstddef>
#include <functional>
#include <optional>

// The edits the editor view asks for, made on the store: each a step of the undo history (runs
// of typing, Backspace or Delete merged into one), several made one step, and none that would
// take the text past the capacity. It knows no widget: what the view must hear, it hears
// through a Listener.
class TextControl {
public:
    // The file transfer takes no file of 2 GiB or more, and the store's offsets are 32 bits.
    static constexpr std::size_t MaximumTextBytes = (std::size_t{1} << 31) - 1;

    class Listener {
    public:
        // Whether anyone listens for what changed, and for the edits as asked for: each is worked
        // out only then.
        virtual bool ChangesListened() const = 0;
        virtual bool EditsListened() const = 0;
        // After an edit is done or undone: where the changed text begins, the selection to show
        // (anchor, caret), and what changed where it was listened for.
        virtual void ShowEdited(TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change) = 0;
        // An edit as it was asked for (places before it, as lines and units), told after it was done.
        virtual void TellEdited(LinePlace from, LinePlace to, const QString& units, TextEdit::Run run) = 0;
        // An edit refused whole, the text as it was.
        virtual void TellRefused() = 0;
        virtual void TellStepOpened() = 0;
        virtual void TellStepClosed() = 0;

    protected:
        ~Listener() = default;
    };

    TextControl(TextStore& store, Listener& listener) : store_(store), listener_(listener) { }

    std::size_t Capacity() const { return capacity_; }
    void LowerCapacity(std::size_t bytes) { capacity_ = std::min(bytes, MaximumTextBytes); }

    // Replaces from `from` to `to` with `units`, a surrogate pair taken whole.
    void Edit(TextPlace from, TextPlace to, const QString& units, TextEdit::Run run = TextEdit::Run::None);
    // Every match of `text` replaced with `replacement` as one step, the caret after the last
    // replaced, the last match selected again once it is undone; how many, or nullopt where
    // keepGoing() stopped the search.
    std::optional<std::size_t> ReplaceAll(
        const std::u16string& text, bool caseSensitive, const std::u16string& replacement, const TextSearch::KeepGoing& keepGoing);
    // A step made of several edits, never one inside another; InOneStep closes it even when
    // an edit fails.
    void OpenStep();
    void CloseStep();
    bool StepIsOpen() const { return stepOpen_; }
    void InOneStep(const std::function<void()>& edits);

    // Whether each moved the history.
    bool Undo()
    {
        return MovedHistory([this] { history_.undo(); });
    }
    bool Redo()
    {
        return MovedHistory([this] { history_.redo(); });
    }
    bool CanUndo() const { return history_.canUndo(); }
    bool CanRedo() const { return history_.canRedo(); }
    int HistoryIndex() const { return history_.index(); }
    // A new text: no history, and any step left open forgotten.
    void ForgetHistory();

    bool IsModified() const { return !history_.isClean(); }
    void SetUnmodified() { history_.setClean(); }
    void SetNeverSaved() { history_.resetClean(); }

private:
    bool FitsCapacity(TextPlace from, TextPlace to, const std::u16string& units);
    bool MovedHistory(const std::function<void()>& move)
    {
        const int before = history_.index();
        move();
        return history_.index() != before;
    }

    TextStore& store_;
    Listener& listener_;
    std::size_t capacity_ = MaximumTextBytes;
    QUndoStack history_;
    bool stepOpen_ = false;
};
