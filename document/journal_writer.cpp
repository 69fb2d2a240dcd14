/*
 * Public calls queue jobs under mutex_ and return; one thread takes the whole queue as a batch,
 * does its jobs in order without the lock, and flushes the appended entries once at the batch's
 * end. Begin sets up the file that Append extends and Remove takes away. A failed job becomes the
 * state that Failure and Kept report, and entries are then dropped until a Begin succeeds. A
 * source's copy moves on only in rounds whose batch is empty. changed_ wakes both the thread and
 * the callers of WaitUntilWritten.
 */
#include "journal_writer.h"

#include "os/file_bytes.h"
#include "os/posix_failure.h"
#include "os/state_folder.h"
#include "os/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

namespace {

// How much of a source's copy is written between two looks for entries handed over: the entries
// wait at most about as long as writing this takes.
constexpr std::size_t CopyPart = std::size_t{8} << 20;

// A rename lives in the folder, not in the renamed file, so the folder is flushed as well for the
// new name to outlast a power cut.
void FlushFolder(const std::string& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) ThrowLastSystemError();
    fsync(descriptor);
    close(descriptor);
}

// Writes the bytes at `at` and moves it past them.
void PutAt(int descriptor, std::string_view bytes, std::size_t& at)
{
    if (!WriteAllAt(descriptor, bytes, static_cast<off_t>(at))) ThrowLastSystemError();
    at += bytes.size();
}

void Flush(int descriptor)
{
    if (fdatasync(descriptor) != 0) ThrowLastSystemError();
}

void UnlinkUnlessGone(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) ThrowLastSystemError();
}

}  // namespace

// thread_ is the last member declared, so Run finds every other member initialised when it starts.
JournalWriter::JournalWriter(std::string folder) : folder_(std::move(folder)), thread_([this] { Run(); }) { }

JournalWriter::JournalWriter(std::string folder, HeldFile file, std::size_t length)
    : folder_(std::move(folder)), file_(std::move(file)), length_(length)
{
    // An entry cut short by a crash would hide the ones written after it.
    if (ftruncate(file_->Descriptor(), static_cast<off_t>(length)) != 0) ThrowLastSystemError();
    // Started only after the cut: Run must not append before it, and a throw above must not
    // destroy a running thread, which would end the program.
    thread_ = std::thread([this] { Run(); });
}

// Run looks at ending_ only when no job and no copy is left, so the join lasts until the queue is
// drained.
JournalWriter::~JournalWriter()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// The failure is cleared and the count raised under the same lock as the push, so Kept turns false
// at once: with 3 handed over and 2 done it stays false until the thread has dealt with the third.
void JournalWriter::Begin(JournalBase base, HeldText text)
{
    std::lock_guard lock(mutex_);
    failure_ = 0;
    ++beginsHandedOver_;
    jobs_.push_back({Job::Kind::Begin, {}, std::move(base), std::move(text)});
    changed_.notify_all();
}

void JournalWriter::Append(std::string entries)
{
    std::lock_guard lock(mutex_);
    // Only a job at the back is extended, which keeps the order around the others: two Appends in
    // a row become one write, while Append, Begin, Append stay three jobs.
    if (!jobs_.empty() && jobs_.back().kind == Job::Kind::Append)
        jobs_.back().bytes += entries;
    else
        jobs_.push_back({Job::Kind::Append, std::move(entries), {}, {}});
    changed_.notify_all();
}

void JournalWriter::KeepSourceCopy(HeldText text)
{
    Push({Job::Kind::KeepSourceCopy, {}, {}, std::move(text)});
}

void JournalWriter::Remove()
{
    Push({Job::Kind::Remove, {}, {}, {}});
}

void JournalWriter::Push(Job job)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

void JournalWriter::WaitUntilWritten()
{
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: busy_ covers a batch already taken out, and copying_ the gaps
    // between two parts of a copy.
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_ && !copying_; });
}

std::optional<std::string> JournalWriter::Path() const
{
    std::lock_guard lock(mutex_);
    if (!file_) return std::nullopt;
    return file_->Path();
}

int JournalWriter::Failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

bool JournalWriter::Kept() const
{
    std::lock_guard lock(mutex_);
    return failure_ == 0 && beginsDone_ == beginsHandedOver_;
}

void JournalWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // With copying_ set the wait returns at once, and an empty batch then lets the next part
        // be written.
        changed_.wait(lock, [this] { return ending_ || !jobs_.empty() || copying_; });
        if (jobs_.empty() && !copying_) return;  // ending, with everything written
        std::deque<Job> batch = std::move(jobs_);
        jobs_.clear();
        busy_ = true;
        // Released for the disk work, so callers can go on queueing; Do and Fail also lock mutex_
        // themselves and would deadlock if it were held.
        lock.unlock();
        bool appended = false;
        for (Job& job : batch) {
            try {
                Do(job);
                appended = appended || job.kind == Job::Kind::Append;
            } catch (const std::system_error& failure) {
                Fail(failure.code().value());
            }
            if (job.kind == Job::Kind::Begin) {
                std::lock_guard done(mutex_);
                ++beginsDone_;
            }
        }
        try {
            // An Append followed by a Remove in one batch leaves no file to flush.
            if (appended && file_ && !broken_) Flush(file_->Descriptor());
            // The entries first: a part of the copy only where none waits.
            if (batch.empty() && copy_) CopySomeMore();
        } catch (const std::system_error& failure) {
            Fail(failure.code().value());
        }
        lock.lock();
        busy_ = false;
        // A mirror of copy_ that other threads may read under the lock, copy_ itself being the
        // thread's own.
        copying_ = copy_.has_value();
        changed_.notify_all();
    }
}

void JournalWriter::Do(Job& job)
{
    switch (job.kind) {
    case Job::Kind::Begin: {
        DoBegin(job.base, job.text);
        std::lock_guard lock(mutex_);
        // Reached only when DoBegin did not throw, so Begins failing in a row are reported once.
        told_ = false;
        break;
    }
    case Job::Kind::Append:
        DoAppend(job.bytes);
        break;
    case Job::Kind::KeepSourceCopy:
        if (file_ && !broken_ && access(SourceCopyPath(file_->Path()).c_str(), F_OK) != 0) {
            DropCopy();
            copy_.emplace(std::move(job.text));
        }
        break;
    case Job::Kind::Remove:
        DoRemove();
        break;
    }
}

void JournalWriter::DoBegin(const JournalBase& base, const HeldText& text)
{
    DropCopy();
    JournalBase written = base;
    if (base.kind == JournalBase::Kind::File) written.hash = TextHash(text.runs);
    // Written whole under a hidden name, then renamed over the former journal, so a crash leaves
    // one journal or the other, and a failure leaves the former as it was.
    MakeStateFolder(folder_);
    HeldFile next = HeldFile::Create(folder_, ".unsaved-");
    std::size_t length = 0;
    try {
        PutJournalBase(written, text.runs, [&](std::string_view bytes) { PutAt(next.Descriptor(), bytes, length); });
        Flush(next.Descriptor());
        const std::string hidden = next.Path();
        // A former journal's name is used again. Otherwise the slash and the dot are skipped:
        // "/s/.unsaved-a1" gives "/s/unsaved-a1.journal".
        const std::string name = file_ ? file_->Path() : folder_ + "/" + hidden.substr(hidden.rfind('/') + 2) + ".journal";
        // The former journal's copy is of its own base.
        UnlinkUnlessGone(SourceCopyPath(name));
        if (rename(hidden.c_str(), name.c_str()) != 0) ThrowLastSystemError();
        next.Renamed(name);
        FlushFolder(folder_);
    } catch (const std::system_error&) {
        // Once Renamed has run, the path no longer has the hidden name, and the journal now in
        // place is not removed.
        if (next.Path().find("/.unsaved-") != std::string::npos) unlink(next.Path().c_str());
        throw;
    }
    {
        // Path reads file_ from other threads, so it is changed under the lock; this thread, the
        // only one to change it, reads it without.
        std::lock_guard lock(mutex_);
        file_ = std::move(next);
    }
    length_ = length;
    broken_ = false;
    if (base.kind == JournalBase::Kind::File) copy_.emplace(text);
}

void JournalWriter::DoAppend(const std::string& bytes)
{
    if (!file_ || broken_) return;
    // length_ moves only after the whole write: if 40 bytes after 100 fail partway, the file is
    // cut back to 100.
    std::size_t end = length_;
    try {
        PutAt(file_->Descriptor(), bytes, end);
    } catch (const std::system_error&) {
        broken_ = true;
        // The part written of an entry would hide any entry after it.
        if (ftruncate(file_->Descriptor(), static_cast<off_t>(length_)) == 0) Flush(file_->Descriptor());
        throw;
    }
    length_ = end;
}

void JournalWriter::DoRemove()
{
    DropCopy();
    if (file_) {
        try {
            RemoveJournalFiles(file_->Path());
        } catch (const std::system_error& failure) {
            // Offered at the next start, which is no loss.
            std::fprintf(stderr, "kirven: the journal %s cannot be removed: %s\n", file_->Path().c_str(),
                SystemErrorText(failure.code().value()).c_str());
        }
    }
    std::lock_guard lock(mutex_);
    file_.reset();
    broken_ = false;
}

void JournalWriter::CopySomeMore()
{
    SourceCopy& copy = *copy_;
    try {
        if (!file_ || broken_) return DropCopy();
        if (!copy.file) copy.file = HeldFile::Create(folder_, ".unsaved-");
        // A part may end inside a run: of runs of 5 and 6 MiB, the first call writes 5 and 3 and
        // leaves offset at 3 MiB, and the next writes the last 3.
        for (std::size_t part = 0; part < CopyPart && copy.run < copy.text.runs.size();) {
            const std::string_view run = copy.text.runs[copy.run].substr(copy.offset);
            const std::string_view some = run.substr(0, CopyPart - part);
            PutAt(copy.file->Descriptor(), some, copy.written);
            part += some.size();
            copy.offset += some.size();
            if (some.size() == run.size()) ++copy.run, copy.offset = 0;
        }
        if (copy.run < copy.text.runs.size()) return;
        Flush(copy.file->Descriptor());
        // The copy gets its name only when whole and flushed, so KeepSourceCopy can take a file of
        // that name as finished.
        if (rename(copy.file->Path().c_str(), SourceCopyPath(file_->Path()).c_str()) != 0) ThrowLastSystemError();
        FlushFolder(folder_);
        copy_.reset();
    } catch (const std::system_error& failure) {
        // The journal goes on without it: its edits still come back over the file while the file
        // is unchanged, where stopping it for a text too large for the folder's room would lose
        // them all.
        DropCopy();
        std::fprintf(stderr, "kirven: the copy of the text cannot be kept beside %s: %s\n", file_->Path().c_str(),
            SystemErrorText(failure.code().value()).c_str());
    }
}

void JournalWriter::DropCopy()
{
    if (copy_ && copy_->file) unlink(copy_->file->Path().c_str());
    copy_.reset();
}

void JournalWriter::Fail(int error)
{
    // Set for a failed Begin too: the entries that follow belong to a base that was not written
    // and must not go on to the former journal.
    broken_ = true;
    std::lock_guard lock(mutex_);
    if (failure_ == 0) failure_ = error;
    if (!std::exchange(told_, true))
        std::fprintf(stderr, "kirven: the unsaved text cannot be kept in %s: %s\n", folder_.c_str(), SystemErrorText(error).c_str());
}
