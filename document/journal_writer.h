#pragma once

#include "journal.h"
#include "os/held_file.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Keeps a journal file in a folder up to date from a thread of its own, so that the editor
// never waits for the disk: each batch handed over is written and flushed (fdatasync). The file
// is held (flock) while it is kept, so no other instance takes it for one left behind. A write
// that fails is cut off the journal, which then stays as it was up to its last whole entry, and
// nothing more is written to it until a new one begins: entries follow no lost one.
class JournalWriter {
public:
    explicit JournalWriter(std::string folder);
    // Goes on with a journal found in the folder, after its first `length` bytes.
    JournalWriter(std::string folder, HeldFile file, std::size_t length);
    // Writes what was handed over first, the copy of a File base's text included.
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // A new journal starting with `base` takes the place of the one kept so far (the folder is
    // made where missing). `text` is the base's text as the editor holds it: a File base's hash
    // is worked out from it here and, once the base and the entries handed over with it are on
    // disk, a copy of it is written beside the journal (SourceCopyPath), a part at a time between
    // batches of entries (a copy that cannot be written is given up, the journal going on); a
    // Text base's text is written from it.
    void Begin(JournalBase base, HeldText text);
    void Append(std::string entries);
    // Writes the copy of a File base's text beside a journal gone on with, where none is there.
    void KeepSourceCopy(HeldText text);
    // The journal and its copy go.
    void Remove();
    // Returns once everything handed over is on disk, or failed.
    void WaitUntilWritten();
    // The file's name while one is kept.
    std::optional<std::string> Path() const;

    // Since the last Begin handed over: 0 while nothing failed, else the error number of the
    // first write that failed.
    int Failure() const;
    // Whether the journal last begun is on disk, with nothing failed since.
    bool Kept() const;

private:
    struct Job {
        enum class Kind { Begin, Append, KeepSourceCopy, Remove } kind;
        std::string bytes;
        JournalBase base;
        HeldText text;
    };
    // The copy being written under a hidden name: how far into the text it is.
    struct SourceCopy {
        explicit SourceCopy(HeldText held) : text(std::move(held)) { }
        HeldText text;
        std::size_t run = 0;
        std::size_t offset = 0;  // into that run
        std::size_t written = 0;
        std::optional<HeldFile> file;
    };

    void Push(Job job);
    void Run();
    void Do(Job& job);
    void DoBegin(const JournalBase& base, const HeldText& text);
    void DoAppend(const std::string& bytes);
    void DoRemove();
    void CopySomeMore();
    void DropCopy();
    void Fail(int error);

    const std::string folder_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool copying_ = false;
    bool ending_ = false;
    int failure_ = 0;
    bool told_ = false;  // of the failure, on the standard error
    std::uint64_t beginsHandedOver_ = 0;
    std::uint64_t beginsDone_ = 0;  // written or failed

    // The writer's thread alone touches these.
    std::optional<HeldFile> file_;
    std::size_t length_ = 0;  // of the journal's whole entries on disk
    bool broken_ = false;  // a write failed: nothing more until the next Begin
    std::optional<SourceCopy> copy_;
    std::thread thread_;
};
