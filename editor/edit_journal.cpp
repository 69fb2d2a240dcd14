#include "edit_journal.h"

#include "document/dat_file.h"
#include "memo.h"
#include "os/full_path.h"

namespace {

// Leaves the writer a second to flush within the two that a journal may lag behind.
constexpr int HandOverDelayMilliseconds = 1000;

}  // namespace

EditJournal::EditJournal(TMemo& memo, std::string folder) : memo_(memo), folder_(std::move(folder))
{
    handOverTimer_.setSingleShot(true);
    handOverTimer_.setInterval(HandOverDelayMilliseconds);
    connect(&handOverTimer_, &QTimer::timeout, this, &EditJournal::HandOver);
    connect(&memo_, &TMemo::Edited, this, &EditJournal::OnEdited);
    connect(&memo_, &TMemo::Undone, this, &EditJournal::OnUndone);
    connect(&memo_, &TMemo::Redone, this, &EditJournal::OnRedone);
    KeepHistoryState();
}

EditJournal::~EditJournal()
{
    BringUpToDate();
}

void EditJournal::Based(std::optional<std::string> path)
{
    Remove();
    base_ = {};
    lost_ = false;
    if (path) {
        auto base = FileBaseOf(FullPathName(*path));
        lost_ = !base;
        if (base) base_ = std::move(*base);
    }
    baseIndex_ = memo_.HistoryIndex();
    redoable_ = 0;
    KeepHistoryState();
}

void EditJournal::BringUpToDate()
{
    HandOver();
    if (writer_) writer_->WaitUntilWritten();
}

void EditJournal::Remove()
{
    pending_.clear();
    handOverTimer_.stop();
    if (begun_) writer_->Remove();
    begun_ = false;
}

EditJournal::Restored EditJournal::Restore(HeldFile file, const Journal& journal)
{
    base_ = journal.base;
    sourceNul_.reset();
    switch (base_.kind) {
    case JournalBase::Kind::NoFile:
        memo_.ReplaceText({});
        break;
    case JournalBase::Kind::File: {
        sourceNul_ = LoadDatFile(base_.path, memo_);
        EditorText room;
        if (TextHash(memo_.TextRuns(room)) != base_.hash) {
            memo_.ReplaceText({});
            memo_.NotifyTextChanged();
            return Restored::SourceChanged;
        }
        if (auto now = FileBaseOf(base_.path)) base_ = std::move(*now);  // hashed again where a new journal begins
        break;
    }
    case JournalBase::Kind::Text:
        memo_.ReplaceText(EditorText(base_.text));
        break;
    }
    memo_.NotifyTextChanged();
    memo_.SetUnmodified();
    baseIndex_ = memo_.HistoryIndex();
    redoable_ = 0;
    KeepHistoryState();
    replaying_ = true;
    memo_.Replay([&] {
        for (const JournalEntry& entry : journal.entries) {
            switch (entry.kind) {
            case JournalEntry::Kind::Edit:
                memo_.ReplayEdit({entry.from.piece, entry.from.unit}, {entry.to.piece, entry.to.unit},
                    QString::fromStdU16String(entry.units), static_cast<TextEdit::Run>(entry.run));
                break;
            case JournalEntry::Kind::Undo:
                memo_.undo();
                break;
            case JournalEntry::Kind::Redo:
                memo_.redo();
                break;
            }
        }
    });
    replaying_ = false;
    const std::size_t length = journal.length;
    writer_ = std::make_unique<JournalWriter>(folder_, std::move(file), length);
    begun_ = true;
    return Restored::Done;
}

void EditJournal::OnEdited(TextPlace from, TextPlace to, const QString& units, TextEdit::Run run)
{
    // A replay merges runs of edits as the history did, but for the first step after the base, which it
    // has nothing to merge into, and a step at the saved text, which Qt never merges.
    const bool merged = memo_.HistoryIndex() == lastIndex_;
    const bool replayable = lastIndex_ == baseIndex_ ? !merged : lastModified_;
    if (replayable) {
        Record({JournalEntry::Kind::Edit, {from.piece, from.unit}, {to.piece, to.unit}, units.toStdU16String(),
            static_cast<std::uint8_t>(run)});
        redoable_ = 0;
    } else {
        StartFromText();
    }
    KeepHistoryState();
}

void EditJournal::OnUndone()
{
    if (lastIndex_ > baseIndex_) {
        Record({JournalEntry::Kind::Undo, {}, {}, {}, false});
        ++redoable_;
    } else {
        StartFromText();
    }
    KeepHistoryState();
}

void EditJournal::OnRedone()
{
    if (redoable_ > 0) {
        Record({JournalEntry::Kind::Redo, {}, {}, {}, false});
        --redoable_;
    } else {
        StartFromText();
    }
    KeepHistoryState();
}

void EditJournal::KeepHistoryState()
{
    lastIndex_ = memo_.HistoryIndex();
    lastModified_ = memo_.IsModified();
}

void EditJournal::Record(const JournalEntry& entry)
{
    if (replaying_ || lost_) return;
    if (!begun_) {
        if (!writer_) writer_ = std::make_unique<JournalWriter>(folder_);
        writer_->Begin(base_);
        begun_ = true;
    }
    AppendJournalEntry(pending_, entry);
    if (!handOverTimer_.isActive()) handOverTimer_.start();
}

// The history reaches before what the journal's edits can make again: the journal starts anew
// from the text as it now stands.
void EditJournal::StartFromText()
{
    if (replaying_) return;
    Remove();
    base_ = {};
    base_.kind = JournalBase::Kind::Text;
    baseIndex_ = memo_.HistoryIndex();
    redoable_ = 0;
    try {
        EditorText room;
        for (const std::string_view run : memo_.TextRuns(room)) base_.text += run;
    } catch (const std::exception&) {
        lost_ = true;  // a character a DAT file cannot hold, or no memory for the copy
        return;
    }
    lost_ = false;
    if (!writer_) writer_ = std::make_unique<JournalWriter>(folder_);
    writer_->Begin(base_);
    begun_ = true;
}

void EditJournal::HandOver()
{
    handOverTimer_.stop();
    if (pending_.empty() || !writer_) return;
    writer_->Append(std::move(pending_));
    pending_.clear();
}
