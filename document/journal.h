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
// carries a check chained to the one before it (the first to its base), so a journal cut short
// by a crash or a power cut reads up to its last whole entry, and an entry changed, lost or
// copied ends what can be used of it.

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
    // Drawn anew for each journal, so that no entry of another journal chains on to this one.
    std::uint64_t id = 0;
    friend bool operator==(const JournalBase&, const JournalBase&) = default;
};

// A text as the editor holds it, for the journal's thread to read without a copy: runs of bytes
// in order, in buffers that nobody changes and that `owners` keep alive.
struct HeldText {
    std::vector<std::shared_ptr<const std::string>> owners;
    std::vector<std::string_view> runs;
};

// A place in the editor's text: a line, and a count of UTF-16 units into it. The text is the
// same however a read or an edit cut it into pieces, so a place stays good across a save.
struct JournalPlace {
    std::uint64_t line = 0;
    std::uint64_t unit = 0;
    friend bool operator==(const JournalPlace&, const JournalPlace&) = default;
};

// An edit (places in the text before it), an undo or a redo of the editor's history, every match
// of a text replaced at once, or the opening and the closing of one step of the history made of
// the edits between them.
struct JournalEntry {
    enum class Kind : std::uint8_t { Edit = 1, Undo, Redo, ReplaceAll, StepOpen, StepClose };
    Kind kind = Kind::Edit;
    JournalPlace from;
    JournalPlace to;
    std::u16string units;  // put in: an edit's, or what replaces every match
    std::uint8_t run = 0;  // the run of edits it merges into, as the editor numbers them; 0 for none
    std::int64_t milliseconds = 0;  // when it was made, since the epoch
    std::u16string found;  // ReplaceAll: the text whose every match was replaced
    bool caseSensitive = false;  // ReplaceAll
    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// Where the base or an entry ends in a journal's bytes, and the check that the next entry's is
// chained to: the entry's own, or after the base JournalChainStart.
struct JournalMark {
    std::size_t end = 0;
    std::uint32_t check = 0;
};

struct Journal {
    JournalBase base;
    std::vector<JournalEntry> entries;
    std::vector<JournalMark> marks;  // after the base, then after each entry
    std::size_t length = 0;  // of the bytes up to the end of the last whole entry
    // Bytes follow the last whole entry that a journal cut short cannot leave: an entry was
    // changed, lost or copied, and those after it cannot be used.
    bool damaged = false;
};

// The same bytes handed to `put` in turn, a Text base's text taken from `text` in place of
// base.text, so that a large text is written without a copy.
void PutJournalBase(const JournalBase& base, const std::vector<std::string_view>& text, const std::function<void(std::string_view)>& put);
// The check that a journal's first entry is chained to: of the base's kind, path and id, known
// before its text is hashed, so that entries need not wait for the journal's thread.
std::uint32_t JournalChainStart(const JournalBase& base);
// Appends the entry chained to `chain`, the check of the one before, and makes `chain` its own.
void AppendJournalEntry(std::string& out, const JournalEntry& entry, std::uint32_t& chain);
// Nullopt where the bytes do not start with a whole journal base: a journal's base is written
// whole before it takes its name, so such a journal was damaged or is of another version.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// Beside the journal at `journalPath`, the copy of a File base's text as it was read, for a
// restore over a file that has changed since.
std::string SourceCopyPath(std::string_view journalPath);
// Removes the journal, then its copy: a copy left alone goes at the next start, whereas a journal
// left without its copy of a file saved since could no longer be restored. Throws
// std::system_error; a file already gone is no failure.
void RemoveJournalFiles(const std::string& journalPath);

// A 64-bit hash of the runs' bytes taken as one text, for telling whether a file still reads as
// the text a journal was kept over (not a defence against a forger).
std::uint64_t TextHash(const std::vector<std::string_view>& runs);
