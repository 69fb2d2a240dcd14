#pragma once

#include <cstdint>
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
    std::string path;  // File: its full path, size, modification time and the TextHash of its text
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t hash = 0;
    std::string text;  // Text
    friend bool operator==(const JournalBase&, const JournalBase&) = default;
};

// A place in the editor's text: a line, and a count of UTF-16 units into it. The text is the
// same however a read or an edit cut it into pieces, so a place stays good across a save.
struct JournalPlace {
    std::uint64_t line = 0;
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
    std::int64_t milliseconds = 0;  // when it was made, since the epoch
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

std::string EncodeJournalBase(const JournalBase& base);
// The check that a journal's first entry is chained to: of the base as it is known before its
// file is hashed, so that entries need not wait for the journal's thread.
std::uint32_t JournalChainStart(const JournalBase& base);
// Appends the entry chained to `chain`, the check of the one before, and makes `chain` its own.
void AppendJournalEntry(std::string& out, const JournalEntry& entry, std::uint32_t& chain);
// Appends the entry to `journal`, a whole journal so far, chained to its last entry.
void AppendJournalEntry(std::string& journal, const JournalEntry& entry);
// Nullopt where the bytes do not start with a whole journal base: a journal's base is written
// whole before it takes its name, so such a journal was damaged or is of another version.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// The file at `path` (a full path) with its size and modification time as they are now, but no
// hash yet: hashing a large file is left to the journal's own thread. Nullopt where it is gone.
std::optional<JournalBase> FileBaseOf(const std::string& path);
// Reads the file and sets the TextHash of the text it reads as (up to its first NUL, line ends
// made CR LF, as LoadDatFile reads it); false where it cannot be read or its size or
// modification time differ from the base's (it was changed since).
bool HashFile(JournalBase& base);

// A 64-bit hash of the runs' bytes taken as one text, for telling whether a file still reads as
// the text a journal was kept over (not a defence against a forger).
std::uint64_t TextHash(const std::vector<std::string_view>& runs);
