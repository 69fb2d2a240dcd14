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
// is held (flock) while it is kept, so no other instance takes it for one left behind.
class JournalWriter {
public:
    explicit JournalWriter(std::string folder);
    // Goes on with a journal found in the folder, after its first `length` bytes.
    JournalWriter(std::string folder, HeldFile file, std::size_t length);
    // Writes what was handed over first.
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // A new journal starting with `base` takes the place of the one kept so far (the folder is
    // made where missing). A file's hash is worked out here, from the file; a file changed since
    // its size and time were taken gets no journal.
    void Begin(JournalBase base);
    void Append(std::string entries);
    void Remove();
    // Returns once everything handed over is on disk, or failed.
    void WaitUntilWritten();
    // The file's name while one is kept.
    std::optional<std::string> Path() const;

private:
    struct Job {
        enum class Kind { Begin, Append, Remove } kind;
        std::string bytes;
        JournalBase base;
    };

    void Run();
    void Do(Job& job);
    void Write(const std::string& bytes);

    const std::string folder_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool ending_ = false;
    bool failed_ = false;  // told once; the editor goes on without a journal
    std::optional<HeldFile> file_;
    std::thread thread_;
};
