#pragma once

#include "document/dat_file.h"
#include "document/journal.h"
#include "document/journal_writer.h"
#include "editor/store/text_store.h"
#include "editor/store/text_edit.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

class TMemo;

// Keeps a journal of the editor's unsaved text in a folder: from the first edit after the text
// was read or written, where it came from and each edit, undo and redo, handed to the journal's
// own thread within a second, so that a journal on disk is at most about two seconds behind.
// Undo and redo are kept as such and replayed through the editor's history, so every piece comes
// back with the very bytes it had; where the history no longer matches what a replay would make
// (undoing past the last save), the journal starts again from the text's own bytes. So it does
// where the journal cannot be written (a full or read-only state folder): it begins anew from
// the text as it stands at each hand-over and every few seconds, until it is written again.
class EditJournal : public QObject {
    Q_OBJECT

public:
    EditJournal(TMemo& memo, std::string folder);
    ~EditJournal() override;

    // The text is now that of the file at `path`, just read or written, or of no file (the
    // empty start): the journal kept so far goes.
    void Based(std::optional<std::string> path);
    // Returns once every edit so far is on disk, or, where that failed, once the journal has
    // tried again from the text as it stands.
    void BringUpToDate();
    // The text is given up or saved: the journal goes.
    void Remove();

    // Done: over the file, which still reads as the text the journal was kept over; FromCopy:
    // over the copy of that text kept beside the journal, the file having changed or gone since;
    // SourceChanged: neither reads as that text (the journal stays).
    enum class Restored { Done, FromCopy, SourceChanged };
    // Makes a journal's text again in the editor, its source read anew and the edits replayed,
    // and keeps that journal from then on. Raises as LoadDatFile does where the file cannot be
    // read and there is no copy. Replaying stops at an entry that names a place outside the
    // text, an undo or redo the history has not, or a step of several edits closed where none is
    // open or holding more than edits, and the journal goes on from the entry before it; a step
    // left open there, or by a journal cut short, is closed.
    Restored Restore(HeldFile file, const Journal& journal);
    // Where the file that the last restore read again had its first NUL byte, if it had one.
    const std::optional<NulByte>& SourceNulByte() const { return sourceNul_; }

    // What the last restore made of its journal's entries.
    struct Replayed {
        std::size_t entries = 0;  // replayed, from the first
        std::size_t edits = 0;  // among them, and undo and redo, a step of several edits counted once
        std::int64_t lastMilliseconds = 0;  // when the last of them was made; 0 for none
        bool whole = true;  // every entry of an undamaged journal
    };
    const Replayed& LastReplayed() const { return replayed_; }

signals:
    // The journal could not be written, with the system's error number: told once, until it is
    // written again.
    void KeepingStopped(int error);
    // It is written again, after KeepingStopped.
    void KeepingResumed();

private:
    void Record(JournalEntry entry);
    void RecordNewStep(JournalEntry entry);
    bool ReplayEntry(const JournalEntry& entry);
    void Begin();
    void StartFromHistory();
    void StartFromTextSoon();
    void StartFromText();
    void CheckKeeping();
    Restored ReadSource(const std::string& journalPath);
    // The editor's text as it stands, for the journal's thread. Raises for a character a DAT
    // file cannot hold.
    HeldText HeldTextOfMemo() const;
    void KeepHistoryState();
    void HandOver();
    void OnEdited(LinePlace from, LinePlace to, const QString& units, TextEdit::Run run);
    void OnReplacedAll(const std::u16string& found, bool caseSensitive, const std::u16string& replacement);
    void OnUndone();
    void OnRedone();
    void OnStepOpened();
    void OnStepClosed();

    TMemo& memo_;
    const std::string folder_;
    std::unique_ptr<JournalWriter> writer_;
    JournalBase base_;
    HeldText source_;  // the base's text
    std::string path_;  // the full path of the file the text was last read from or written to, if any
    bool begun_ = false;  // for this base
    bool lost_ = false;  // the base cannot be written down: no journal until the next one
    std::optional<NulByte> sourceNul_;
    bool replaying_ = false;
    bool restart_ = false;  // from the text, at the next hand-over
    std::string pending_;  // entries not yet handed over
    std::uint32_t chain_ = 0;  // the check the next entry is chained to
    Replayed replayed_;
    QTimer handOverTimer_;
    QTimer retryTimer_;
    bool stopped_ = false;  // KeepingStopped told

    // What a replay of the journal would make of the editor's history: its steps from
    // `baseIndex_`, and how many of them it could redo.
    int baseIndex_ = 0;
    int redoable_ = 0;
    int lastIndex_ = 0;
    bool lastModified_ = false;
    bool inStep_ = false;  // between the opening and the closing of a step of several edits
};
