#include "edit_journal.h"

#include "document/dat_file.h"
#include "memo.h"
#include "os/full_path.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <cerrno>
#include <unistd.h>

namespace {

// Leaves the writer a second to flush within the two that a journal may lag behind.
constexpr int HandOverDelayMilliseconds = 1000;
// How often a journal that could not be written is tried again while nothing is typed.
constexpr int RetryMilliseconds = 5000;

// The edits, undo and redo among the first `count` entries as the user made them: a step of
// several edits is one.
std::size_t EditsAmong(const std::vector<JournalEntry>& entries, std::size_t count)
{
    std::size_t edits = 0;
    bool inStep = false;
    bool stepCounted = false;
    for (std::size_t i = 0; i < count; ++i) {
        switch (entries[i].kind) {
        case JournalEntry::Kind::StepOpen:
            inStep = true;
            stepCounted = false;
            break;
        case JournalEntry::Kind::StepClose:
            inStep = false;
            break;
        default:
            if (!inStep || !stepCounted) ++edits;
            stepCounted = inStep;
        }
    }
    return edits;
}

std::uint64_t HashOf(const TMemo& memo)
{
    EditorText room;
    return TextHash(memo.TextRuns(room));
}

}  // namespace

EditJournal::EditJournal(TMemo& memo, std::string folder) : memo_(memo), folder_(std::move(folder))
{
    handOverTimer_.setSingleShot(true);
    handOverTimer_.setInterval(HandOverDelayMilliseconds);
    connect(&handOverTimer_, &QTimer::timeout, this, &EditJournal::HandOver);
    retryTimer_.setInterval(RetryMilliseconds);
    connect(&retryTimer_, &QTimer::timeout, this, &EditJournal::CheckKeeping);
    connect(&memo_, &TMemo::Edited, this, &EditJournal::OnEdited);
    connect(&memo_, &TMemo::ReplacedAll, this, &EditJournal::OnReplacedAll);
    connect(&memo_, &TMemo::Undone, this, &EditJournal::OnUndone);
    connect(&memo_, &TMemo::Redone, this, &EditJournal::OnRedone);
    connect(&memo_, &TMemo::StepOpened, this, &EditJournal::OnStepOpened);
    connect(&memo_, &TMemo::StepClosed, this, &EditJournal::OnStepClosed);
    KeepHistoryState();
}

EditJournal::~EditJournal()
{
    blockSignals(true);  // its listeners may be going too
    BringUpToDate();
}

// The file's text is what the editor holds now: the bytes as read, shared, and any edited pieces
// encoded, so the journal's thread hashes and copies it without reading the file again.
void EditJournal::Based(std::optional<std::string> path)
{
    Remove();
    base_ = {};
    source_ = {};
    lost_ = false;
    path_ = path ? FullPathName(*path) : std::string();
    if (path) {
        base_.kind = JournalBase::Kind::File;
        base_.path = path_;
        try {
            source_ = HeldTextOfMemo();
        } catch (const std::exception&) {
            lost_ = true;  // no memory for the edited pieces' bytes
        }
    }
    baseIndex_ = memo_.HistoryIndex();
    redoable_ = 0;
    KeepHistoryState();
}

void EditJournal::BringUpToDate()
{
    HandOver();
    if (!writer_) return;
    writer_->WaitUntilWritten();
    if (writer_->Failure() == 0) return;
    CheckKeeping();
    writer_->WaitUntilWritten();
}

void EditJournal::Remove()
{
    restart_ = false;
    pending_.clear();
    handOverTimer_.stop();
    if (begun_) writer_->Remove();
    begun_ = false;
}

EditJournal::Restored EditJournal::Restore(HeldFile file, const Journal& journal)
{
    replayed_ = {};
    base_ = journal.base;
    path_ = base_.path;
    source_ = {};
    Restored restored = Restored::Done;
    sourceNul_.reset();
    switch (base_.kind) {
    case JournalBase::Kind::NoFile:
        memo_.ReplaceText({});
        break;
    case JournalBase::Kind::File:
        restored = ReadSource(file.Path());
        if (restored == Restored::SourceChanged) {
            memo_.ReplaceText({});
            memo_.NotifyTextChanged();
            return restored;
        }
        break;
    case JournalBase::Kind::Text:
        memo_.ReplaceText(std::exchange(base_.text, {}));  // the base's text is held by the editor from now on
        break;
    }
    if (base_.kind != JournalBase::Kind::NoFile) source_ = HeldTextOfMemo();
    memo_.NotifyTextChanged();
    if (base_.kind == JournalBase::Kind::Text || restored == Restored::FromCopy)
        memo_.SetNeverSaved();  // no file holds the base's text
    else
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
        if (memo_.StepIsOpen()) memo_.CloseStep();
        replaying_ = false;
        throw;
    }
    replaying_ = false;
    const bool cutInStep = memo_.StepIsOpen();  // a crash while the step's edits were written
    replayed_ = {replayed, EditsAmong(journal.entries, replayed), replayed == 0 ? 0 : journal.entries[replayed - 1].milliseconds,
        replayed == journal.entries.size() && !journal.damaged};
    // What follows the last entry replayed cannot be used: the journal goes on in its place.
    const JournalMark& last = journal.marks.at(replayed);
    writer_ = std::make_unique<JournalWriter>(folder_, std::move(file), last.end);
    chain_ = last.check;
    if (base_.kind == JournalBase::Kind::File) writer_->KeepSourceCopy(source_);  // kept before it was written
    begun_ = true;
    if (cutInStep) memo_.CloseStep();  // the step as far as it came, closed in the journal too
    return restored;
}

// The file where it still reads as the text the journal was kept over, else the copy of that
// text kept beside the journal.
EditJournal::Restored EditJournal::ReadSource(const std::string& journalPath)
{
    std::exception_ptr unread;
    try {
        sourceNul_ = LoadDatFile(base_.path, memo_);
        if (HashOf(memo_) == base_.hash) return Restored::Done;
    } catch (const std::exception&) {
        unread = std::current_exception();
    }
    const std::string copy = SourceCopyPath(journalPath);
    if (access(copy.c_str(), F_OK) == 0) {
        try {
            sourceNul_.reset();  // the copy ends where the text read ended
            LoadDatFile(copy, memo_);
            if (HashOf(memo_) == base_.hash) return Restored::FromCopy;
        } catch (const std::exception&) {
            // as good as no copy
        }
    }
    if (unread) std::rethrow_exception(unread);
    return Restored::SourceChanged;
}

// Takes an entry back only where each place it names is in the text as it now stands, in order,
// and its undo or redo finds a step in the history.
bool EditJournal::ReplayEntry(const JournalEntry& entry)
{
    const int before = memo_.HistoryIndex();
    // A step holds edits only, and no step another.
    if (memo_.StepIsOpen() && entry.kind != JournalEntry::Kind::Edit && entry.kind != JournalEntry::Kind::StepClose) return false;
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
    case JournalEntry::Kind::ReplaceAll:
        memo_.ReplaceAll(entry.found, entry.caseSensitive, entry.units, [](std::size_t, std::size_t) { return true; });
        break;
    case JournalEntry::Kind::StepOpen:
        memo_.OpenStep();
        return true;
    case JournalEntry::Kind::StepClose:
        if (!memo_.StepIsOpen()) return false;
        memo_.CloseStep();
        return true;
    }
    return memo_.HistoryIndex() != before;
}

void EditJournal::OnEdited(LinePlace from, LinePlace to, const QString& units, TextEdit::Run run)
{
    if (inStep_) {
        // Replayable or not, as the step's opening found.
        Record(
            {JournalEntry::Kind::Edit, {from.line, from.unit}, {to.line, to.unit}, units.toStdU16String(), static_cast<std::uint8_t>(run)});
        return;
    }
    // A replay merges runs of edits as the history did, but for the first step after the base, which it
    // has nothing to merge into, and a step at the saved text, which Qt never merges.
    const bool merged = memo_.HistoryIndex() == lastIndex_;
    const bool replayable = lastIndex_ == baseIndex_ ? !merged : lastModified_;
    if (replayable) {
        Record(
            {JournalEntry::Kind::Edit, {from.line, from.unit}, {to.line, to.unit}, units.toStdU16String(), static_cast<std::uint8_t>(run)});
        redoable_ = 0;
    } else {
        StartFromTextSoon();
    }
    KeepHistoryState();
}

void EditJournal::OnReplacedAll(const std::u16string& found, bool caseSensitive, const std::u16string& replacement)
{
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::ReplaceAll;
    entry.found = found;
    entry.caseSensitive = caseSensitive;
    entry.units = replacement;
    RecordNewStep(std::move(entry));
    KeepHistoryState();
}

// A step of the history that never merges into the one before: a replay makes it as it was,
// but for a step at the saved text past the journal's base, which the edits cannot make again.
void EditJournal::RecordNewStep(JournalEntry entry)
{
    if (lastIndex_ == baseIndex_ || lastModified_) {
        Record(std::move(entry));
        redoable_ = 0;
    } else {
        StartFromTextSoon();
    }
}

void EditJournal::OnUndone()
{
    if (lastIndex_ > baseIndex_) {
        Record({JournalEntry::Kind::Undo, {}, {}, {}, false});
        ++redoable_;
    } else {
        StartFromHistory();
    }
    KeepHistoryState();
}

void EditJournal::OnRedone()
{
    if (redoable_ > 0) {
        Record({JournalEntry::Kind::Redo, {}, {}, {}, false});
        --redoable_;
    } else {
        StartFromHistory();
    }
    KeepHistoryState();
}

// An undo or a redo that the journal's edits cannot make again. Back at the text as last read or
// written, nothing is unsaved: the journal goes, as after a save, and begins over that file at
// the next edit, rather than from the whole text.
void EditJournal::StartFromHistory()
{
    if (replaying_) return;
    if (memo_.IsModified()) return StartFromTextSoon();
    Based(path_.empty() ? std::nullopt : std::optional(path_));
}

// A step of its own in the history, never merged; opening it drops what could be redone, and the
// history's index moves only at its closing.
void EditJournal::OnStepOpened()
{
    inStep_ = true;
    RecordNewStep({JournalEntry::Kind::StepOpen, {}, {}, {}, false});
}

void EditJournal::OnStepClosed()
{
    inStep_ = false;
    Record({JournalEntry::Kind::StepClose, {}, {}, {}, false});
    KeepHistoryState();
}

// Called last in each handler, since until then the old values are needed.
void EditJournal::KeepHistoryState()
{
    lastIndex_ = memo_.HistoryIndex();
    lastModified_ = memo_.IsModified();
}

void EditJournal::Record(JournalEntry entry)
{
    if (replaying_ || restart_) return;  // a base yet to be taken holds the edit
    if (lost_) return StartFromTextSoon();  // the text is taken again, the character it could not hold perhaps gone
    if (!begun_) Begin();
    entry.milliseconds = QDateTime::currentMSecsSinceEpoch();
    AppendJournalEntry(pending_, entry, chain_);
    if (!handOverTimer_.isActive()) handOverTimer_.start();
}

// A journal of its own id, whose entries chain on from its base.
void EditJournal::Begin()
{
    base_.id = QRandomGenerator::global()->generate64();
    chain_ = JournalChainStart(base_);
    if (!writer_) writer_ = std::make_unique<JournalWriter>(folder_);
    writer_->Begin(base_, source_);
    begun_ = true;
}

// The history reaches before what the journal's edits can make again: the journal starts anew at
// the next hand-over, once for all the keystrokes until then (typing merged into a step from
// before the base would start it anew at each).
void EditJournal::StartFromTextSoon()
{
    if (replaying_) return;
    restart_ = true;
    pending_.clear();
    if (!handOverTimer_.isActive()) handOverTimer_.start();
}

// That, or the journal could not be written: the journal starts anew from the text as it now
// stands, in place of the former one.
void EditJournal::StartFromText()
{
    restart_ = false;
    pending_.clear();
    handOverTimer_.stop();
    baseIndex_ = memo_.HistoryIndex();
    redoable_ = 0;
    try {
        source_ = HeldTextOfMemo();
    } catch (const std::exception&) {
        // A character a DAT file cannot hold, or no memory for the edited pieces' bytes: the
        // journal on disk stays as it was, good up to its last entry, and the user is told.
        lost_ = true;
        retryTimer_.start();
        if (!std::exchange(stopped_, true)) emit KeepingStopped(EILSEQ);
        return;
    }
    lost_ = false;
    base_ = {};
    base_.kind = JournalBase::Kind::Text;
    base_.path = path_;
    Begin();
}

// Where the writer failed, begins anew; tells once that the text is not kept, and once that it
// is again.
void EditJournal::CheckKeeping()
{
    if (!writer_ || !begun_) {
        retryTimer_.stop();
        return;
    }
    if (const int error = writer_->Failure()) {
        const bool tell = !std::exchange(stopped_, true);
        StartFromText();
        retryTimer_.start();
        if (tell) emit KeepingStopped(error);
    } else if (stopped_ && !lost_ && writer_->Kept()) {
        stopped_ = false;
        retryTimer_.stop();
        emit KeepingResumed();
    }
}

HeldText EditJournal::HeldTextOfMemo() const
{
    auto room = std::make_shared<EditorText>();
    HeldText text;
    text.runs = memo_.TextRuns(*room);
    text.owners = {memo_.Store().SharedBytesAsRead(), std::move(room)};
    return text;
}

void EditJournal::HandOver()
{
    handOverTimer_.stop();
    CheckKeeping();
    if (restart_) StartFromText();
    if (pending_.empty() || !writer_) return;
    writer_->Append(std::move(pending_));
    pending_.clear();
}