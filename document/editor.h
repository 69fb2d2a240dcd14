#pragma once

#include "editor_text.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// A text made ready to take the place of the editor's, on any thread.
class PreparedText {
public:
    virtual ~PreparedText() = default;
};

// The multi-line editor as the file transfer sees it.
class Editor {
public:
    virtual ~Editor() = default;

    virtual EditorText Text() const = 0;
    virtual std::size_t TextLength() const = 0;

    // The same bytes as Text(), in order, as stretches of the editor's own memory or of `room`,
    // so that writing them needs no copy of the whole text. Raises as Text() does.
    virtual std::vector<std::string_view> TextRuns(EditorText& room) const = 0;

    // Raises EByteMarkReadsOtherwise where those bytes would read back as another text: a byte
    // mark's byte joined with the text after it into another character, or read as a character
    // or a line break of its own. A character a DAT file cannot hold is left to TextRuns().
    virtual void CheckReadBack() const = 0;

    // Whether the editor's text is these bytes; false for a text a DAT file cannot hold.
    virtual bool Holds(const EditorText& text) const = 0;

    // The most bytes of text the editor can hold.
    virtual std::size_t Capacity() const = 0;

    // Replaces the whole text with the bytes up to the first NUL; false, with the text kept,
    // when the editor cannot hold them.
    virtual bool ReplaceText(EditorText&& text) = 0;

    // Makes the bytes ready to take the text's place, as ReplaceText() would, on any thread: it
    // reads nothing of the editor, and costs what that costs of their length.
    virtual std::unique_ptr<PreparedText> PrepareText(EditorText&& text) const = 0;
    // Replaces the whole text with one this editor prepared, at once; false as ReplaceText().
    virtual bool ReplaceWithPrepared(std::unique_ptr<PreparedText> text) = 0;

    // While suspended, the editor is not redrawn.
    virtual void SetUpdatesSuspended(bool suspended) = 0;

    // Tells the editor's listeners that its text was replaced.
    virtual void NotifyTextChanged() = 0;
};
