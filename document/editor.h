#pragma once

#include "editor_text.h"

#include <cstddef>
#include <string_view>

// The multi-line editor as the file transfer sees it.
class Editor {
public:
    virtual ~Editor() = default;

    virtual EditorText Text() const = 0;
    virtual std::size_t TextLength() const = 0;

    // Whether the editor's text is these bytes; false for a text a DAT file cannot hold.
    virtual bool Holds(const EditorText& text) const = 0;

    // The most bytes of text the editor can hold.
    virtual std::size_t Capacity() const = 0;

    // Replaces the whole text with the bytes up to the first NUL; false, with the text kept,
    // when the editor cannot hold them.
    virtual bool ReplaceText(EditorText&& text) = 0;

    // While on, the editor is not redrawn.
    virtual void SetUpdateMode(bool on) = 0;

    // Tells the editor's listeners that its text was replaced.
    virtual void NotifyTextChanged() = 0;
};
