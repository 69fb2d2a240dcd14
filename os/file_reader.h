#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

class WorkProgress;

// A regular file open for reading. It holds a shared lock meanwhile, so a process that asks
// for a write lock is refused, and an open fails while another process holds a write lock.
// Failures are thrown as std::system_error with the system's error number.
class FileReader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t Size() const { return static_cast<std::uint64_t>(status_.st_size); }

    // Reads the whole file, Size() bytes, into `buffer`. False when the file changed while it
    // was read (another program, which takes no lock, wrote it): it turned out shorter or longer
    // than its size said, or its size, modification or change time differ afterwards. Size()
    // then gives its size now, for another try. With `progress`, read a step at a time, each
    // step told to it; a stop it asks for raises WorkCancelled between two steps.
    bool ReadAll(char* buffer, WorkProgress* progress = nullptr);

private:
    int descriptor_;
    struct stat status_ { };
};
