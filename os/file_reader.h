#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A regular file open for reading. It holds a shared lock meanwhile, so a process that asks
// for a write lock is refused, and an open fails while another process holds a write lock.
// Failures are thrown as std::system_error with the system's error number.
class FileReader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t Size() const { return size_; }

    // Reads the whole file, Size() bytes, into `buffer`. A file that turns out shorter or
    // longer than its size said (it changed while being read) fails with EBUSY.
    void ReadAll(char* buffer);

private:
    int descriptor_;
    std::uint64_t size_;
};
