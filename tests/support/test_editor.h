/*
 * Keeps the text in a plain member and puts both ways of replacing it, direct and prepared,
 * through `ReplaceText`, so the capacity check and the count of replacements apply to either. The
 * public counters let a test see what was called.
 */
#pragma once

#include "document/editor.h"

#include <cstring>
#include <limits>

// An editor without a widget that counts what the transfer did to it.
class TestEditor : public Editor {
public:
    explicit TestEditor(EditorText text = {}) : text(std::move(text)) { }

    EditorText Text() const override { return text; }
    std::size_t TextLength() const override { return text.size(); }
    bool Holds(const EditorText& other) const override { return other == text; }
    std::vector<std::string_view> TextRuns(EditorText&) const override { return {text}; }
    void CheckReadBack() const override { }
    std::size_t Capacity() const override { return capacity; }

    bool ReplaceText(EditorText&& replacement) override
    {
        // The text ends at its first NUL: of "ab", NUL, "cd" only "ab" stays, and only those 2
        // bytes are held against the capacity. A refusal leaves the held text and the count as
        // they were.
        replacement.resize(std::strlen(replacement.c_str()));
        if (replacement.size() > capacity) return false;
        text = std::move(replacement);
        ++replacements;
        return true;
    }

    struct Prepared final : PreparedText {
        EditorText text;
    };
    std::unique_ptr<PreparedText> PrepareText(EditorText&& text) const override
    {
        auto prepared = std::make_unique<Prepared>();
        prepared->text = std::move(text);
        return prepared;
    }
    bool ReplaceWithPrepared(std::unique_ptr<PreparedText> prepared) override
    {
        // Takes only what this class's `PrepareText` made: the cast to a reference throws
        // std::bad_cast for another type.
        return ReplaceText(std::move(dynamic_cast<Prepared&>(*prepared).text));
    }

    void SetUpdatesSuspended(bool suspended) override
    {
        updatesSuspended = suspended;
        if (suspended) ++updateSuspensions;
    }

    void NotifyTextChanged() override { ++notifications; }

    EditorText text;
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    int replacements = 0;
    int notifications = 0;
    int updateSuspensions = 0;
    bool updatesSuspended = false;
};
