#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A journal of unsaved text: where the text came from, then its edits as the editor made them,
// so that the text can be made again after the program ended without saving it. Each entry
// carries its own check, so a journal cut short by a crash or a power cut reads up to its last
// whole entry.

// Where the journalled text came from: no file (the empty start), a file as it was when read or
// written, or, where the edits alone cannot make the text again, the text's own bytes.
struct JournalBase {
    enum class Kind : std::uint8_t { NoFile, File, Text };
    Kind kind = Kind::NoFile;
    // File: its full path and the TextHash of its text. Text: the file it was last read from or
    // written to, if any, to name it.
    std::string path;
    std::uint64_t hash = 0;
    std::string text;  // Text, as read back
    friend bool operator==(const JournalBase&, const JournalBase&) = default;
};

// A text as the editor holds it, for the journal's thread to read without a copy: runs of bytes
// in order, in buffers that nobody changes and that `owners` keep alive.
struct HeldText {
    std::vector<std::shared_ptr<const std::string>> owners;
    std::vector<std::string_view> runs;
};

// A place in the editor's text: a piece, as the editor cuts the text, and a count of UTF-16
// units into it. Places need no counting through the text before them, and the same text cut
// by the same rules has the same pieces.
struct JournalPlace {
    std::uint64_t piece = 0;
    std::uint64_t unit = 0;
    friend bool operator==(const JournalPlace&, const JournalPlace&) = default;
};

// An edit (places in the text before it), an undo or a redo of the editor's history.
struct JournalEntry {
    enum class Kind : std::uint8_t { Edit = 1, Undo, Redo };
    Kind kind = Kind::Edit;
    JournalPlace from;
    JournalPlace to;
    std::u16string units;
    std::uint8_t run = 0;  // the run of edits it merges into, as the editor numbers them; 0 for none
    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

struct Journal {
    JournalBase base;
    std::vector<JournalEntry> entries;
    std::size_t length = 0;  // of the bytes up to the end of the last whole entry
};

std::string EncodeJournalBase(const JournalBase& base);
// The same bytes handed to `put` in turn, a Text base's text taken from `text` in place of
// base.text, so that a large text is written without a copy.
void PutJournalBase(const JournalBase& base, const std::vector<std::string_view>& text, const std::function<void(std::string_view)>& put);
void AppendJournalEntry(std::string& out, const JournalEntry& entry);
// Nullopt where the bytes do not start with a whole journal base.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// Beside the journal at `journalPath`, the copy of a File base's text as it was read, for a
// restore over a file that has changed since.
std::string SourceCopyPath(std::string_view journalPath);

// A 64-bit hash of the runs' bytes taken as one text, for telling whether a file still reads as
// the text a journal was kept over (not a defence against a forger).
std::uint64_t TextHash(const std::vector<std::string_view>& runs);
