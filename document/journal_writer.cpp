/*
 * Queues journal work under a mutex and does it on one thread, which takes the whole queue as a
 * batch and releases the mutex before touching the disk. One condition variable serves both
 * directions: it wakes the thread for new jobs, and WaitUntilWritten when a batch is done. Jobs
 * run in the order they were handed over, so an Append goes to the journal of the Begin before it.
 * A disk failure is caught on the thread and told on stderr, not to the caller.
 */
#include "journal_writer.h"

#include "os/posix_failure.h"
#include "os/state_folder.h"
#include "os/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <utility>

namespace {

// A rename outlasts a power cut only once the folder holding the name is flushed too.
void FlushFolder(const std::string& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) ThrowLastSystemError();
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

JournalWriter::JournalWriter(std::string folder) : folder_(std::move(folder)), thread_([this] { Run(); }) { }

JournalWriter::JournalWriter(std::string folder, HeldFile file, std::size_t length) : folder_(std::move(folder)), file_(std::move(file))
{
    // An entry cut short by a crash would hide the ones written after it.
    if (ftruncate(file_->Descriptor(), static_cast<off_t>(length)) != 0 || lseek(file_->Descriptor(), 0, SEEK_END) < 0)
        ThrowLastSystemError();
    // Started last: the thread must not write before the cut, and a throw above must not leave it
    // running.
    thread_ = std::thread([this] { Run(); });
}

JournalWriter::~JournalWriter()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void JournalWriter::Begin(JournalBase base)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back({Job::Kind::Begin, {}, std::move(base)});
    changed_.notify_all();
}

void JournalWriter::Append(std::string entries)
{
    std::lock_guard lock(mutex_);
    // Joins an Append that still waits, so that quick edits become one write.
    if (!jobs_.empty() && jobs_.back().kind == Job::Kind::Append)
        jobs_.back().bytes += entries;
    else
        jobs_.push_back({Job::Kind::Append, std::move(entries), {}});
    changed_.notify_all();
}

void JournalWriter::Remove()
{
    std::lock_guard lock(mutex_);
    jobs_.push_back({Job::Kind::Remove, {}, {}});
    changed_.notify_all();
}

void JournalWriter::WaitUntilWritten()
{
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the thread empties it before it starts writing the
    // batch.
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

std::optional<std::string> JournalWriter::Path() const
{
    std::lock_guard lock(mutex_);
    if (!file_) return std::nullopt;
    return file_->Path();
}

void JournalWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // On ending, jobs still queued are done first; the thread returns only when none are left.
        changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // ending, with everything written
        std::deque<Job> batch = std::move(jobs_);
        jobs_.clear();
        busy_ = true;
        lock.unlock();
        bool flush = false;
        for (Job& job : batch) {
            try {
                Do(job);
                // Only the last job counts: Begin flushes its own file, and after Remove there is
                // none to flush.
                flush = job.kind == Job::Kind::Append;
            } catch (const std::system_error& failure) {
                if (!std::exchange(failed_, true))
                    std::fprintf(stderr, "kirven: the unsaved text cannot be kept in %s: %s\n", folder_.c_str(),
                        SystemErrorText(failure.code().value()).c_str());
            }
        }
        if (flush && file_) fdatasync(file_->Descriptor());
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void JournalWriter::Do(Job& job)
{
    switch (job.kind) {
    case Job::Kind::Begin: {
        // Written whole under a hidden name, then renamed over the former journal, so a crash
        // leaves one journal or the other.
        if (job.base.kind == JournalBase::Kind::File && !HashFile(job.base)) ThrowSystemError(EBUSY);
        MakeStateFolder(folder_);
        HeldFile next = HeldFile::Create(folder_, ".unsaved-");
        // The former journal is kept until the end of this case, because the new one takes over
        // its name.
        std::optional<HeldFile> former = std::move(file_);
        file_ = std::move(next);
        Write(EncodeJournalBase(job.base));
        // Flushed before the rename, or a crash could leave the journal's name on a file with its
        // bytes missing.
        if (fdatasync(file_->Descriptor()) != 0) ThrowLastSystemError();
        const std::string hidden = file_->Path();
        // The + 2 skips the slash and the dot: "/.unsaved-x" gives "unsaved-x.journal".
        const std::string name = former ? former->Path() : folder_ + "/" + hidden.substr(hidden.rfind('/') + 2) + ".journal";
        if (rename(hidden.c_str(), name.c_str()) != 0) ThrowLastSystemError();
        // Later calls of Path, Begin and Remove go by this name.
        file_->Renamed(name);
        FlushFolder(folder_);
        break;
    }
    case Job::Kind::Append:
        if (file_) Write(job.bytes);
        break;
    case Job::Kind::Remove:
        // A file that is already gone counts as removed.
        if (file_ && unlink(file_->Path().c_str()) != 0 && errno != ENOENT) ThrowLastSystemError();
        file_.reset();
        break;
    }
}

void JournalWriter::Write(const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count = write(file_->Descriptor(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) ThrowLastSystemError();
        // A write may take fewer bytes than asked: after 4 of 10, the next starts at byte 4.
        done += static_cast<std::size_t>(count);
    }
}
