#include "edit_journal.h"

#include "document/dat_file.h"
#include "memo.h"
#include "os/full_path.h"

#include <QDateTime>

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
    chain_.reset();
    handOverTimer_.stop();
    if (begun_) writer_->Remove();
    begun_ = false;
}

EditJournal::Restored EditJournal::Restore(HeldFile file, const Journal& journal)
{
    replayed_ = {};
    base_ = journal.base;
    switch (base_.kind) {
    case JournalBase::Kind::NoFile:
        memo_.ReplaceText({});
        break;
    case JournalBase::Kind::File: {
        LoadDatFile(base_.path, memo_);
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
    std::size_t replayed = 0;
    replaying_ = true;
    try {
        memo_.Replay([&] {
            while (replayed < journal.entries.size() && ReplayEntry(journal.entries[replayed])) ++replayed;
        });
    } catch (...) {
        replaying_ = false;
        throw;
    }
    replaying_ = false;
    replayed_ = {
        replayed, replayed == 0 ? 0 : journal.entries[replayed - 1].milliseconds, replayed == journal.entries.size() && !journal.damaged};
    // What follows the last entry replayed cannot be used: the journal goes on in its place.
    const JournalMark& last = journal.marks.at(replayed);
    writer_ = std::make_unique<JournalWriter>(folder_, std::move(file), last.end);
    chain_ = last.check;
    begun_ = true;
    return Restored::Done;
}

// Takes an entry back only where each place it names is in the text as it now stands, in order,
// and its undo or redo finds a step in the history.
bool EditJournal::ReplayEntry(const JournalEntry& entry)
{
    const int before = memo_.HistoryIndex();
    switch (entry.kind) {
    case JournalEntry::Kind::Edit: {
        const TextStore& store = memo_.Store();
        const std::optional<TextPlace> from = store.TextPlaceOf({entry.from.line, entry.from.unit});
        const std::optional<TextPlace> to = store.TextPlaceOf({entry.to.line, entry.to.unit});
        if (!from || !to || *to < *from) return false;
        memo_.ReplayEdit(*from, *to, QString::fromStdU16String(entry.units), static_cast<TextEdit::Run>(entry.run));
        return true;
    }
    case JournalEntry::Kind::Undo:
        memo_.undo();
        break;
    case JournalEntry::Kind::Redo:
        memo_.redo();
        break;
    }
    return memo_.HistoryIndex() != before;
}

void EditJournal::OnEdited(LinePlace from, LinePlace to, const QString& units, TextEdit::Run run)
{
    // A replay merges runs of edits as the history did, but for the first step after the base, which it
    // has nothing to merge into, and a step at the saved text, which Qt never merges.
    const bool merged = memo_.HistoryIndex() == lastIndex_;
    const bool replayable = lastIndex_ == baseIndex_ ? !merged : lastModified_;
    if (replayable) {
        Record(
            {JournalEntry::Kind::Edit, {from.line, from.unit}, {to.line, to.unit}, units.toStdU16String(), static_cast<std::uint8_t>(run)});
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

void EditJournal::Record(JournalEntry entry)
{
    if (replaying_ || lost_) return;
    if (!begun_) {
        if (!writer_) writer_ = std::make_unique<JournalWriter>(folder_);
        writer_->Begin(base_);
        begun_ = true;
    }
    if (!chain_) chain_ = JournalChainStart(base_);
    entry.milliseconds = QDateTime::currentMSecsSinceEpoch();
    AppendJournalEntry(pending_, entry, *chain_);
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
