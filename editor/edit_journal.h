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
// (undoing past the last save), the journal starts again from the text's own bytes.
class EditJournal : public QObject {
    Q_OBJECT

public:
    EditJournal(TMemo& memo, std::string folder);
    ~EditJournal() override;

    // The text is now that of the file at `path`, just read or written, or of no file (the
    // empty start): the journal kept so far goes.
    void Based(std::optional<std::string> path);
    // Returns once every edit so far is on disk.
    void BringUpToDate();
    // The text is given up or saved: the journal goes.
    void Remove();

    enum class Restored { Done, SourceChanged };
    // Makes a journal's text again in the editor, the source file read anew and the edits
    // replayed, and keeps that journal from then on. Raises as LoadDatFile does.
    Restored Restore(HeldFile file, const Journal& journal);
    // Where the file that the last restore read again had its first NUL byte, if it had one.
    const std::optional<NulByte>& SourceNulByte() const { return sourceNul_; }

private:
    void Record(const JournalEntry& entry);
    void StartFromText();
    void KeepHistoryState();
    void HandOver();
    void OnEdited(TextPlace from, TextPlace to, const QString& units, TextEdit::Run run);
    void OnUndone();
    void OnRedone();

    TMemo& memo_;
    const std::string folder_;
    std::unique_ptr<JournalWriter> writer_;
    JournalBase base_;
    bool begun_ = false;  // for this base
    bool lost_ = false;  // the base cannot be written down: no journal until the next one
    std::optional<NulByte> sourceNul_;
    bool replaying_ = false;
    std::string pending_;  // entries not yet handed over
    QTimer handOverTimer_;

    // What a replay of the journal would make of the editor's history: its steps from
    // `baseIndex_`, and how many of them it could redo.
    int baseIndex_ = 0;
    int redoable_ = 0;
    int lastIndex_ = 0;
    bool lastModified_ = false;
};
