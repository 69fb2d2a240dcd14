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

    // Reads until `count` bytes have arrived or the file ends; returns how many arrived.
    std::size_t Read(char* buffer, std::size_t count);

private:
    int descriptor_;
    std::uint64_t size_;
};
