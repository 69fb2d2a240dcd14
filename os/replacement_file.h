#pragma once

#include <string>
#include <string_view>
#include <vector>

// The new content of a file, written to a temporary file beside it and renamed over it only
// once it is complete and on disk, so a failure at any point leaves the former file as it was.
// A symbolic link is followed: the file it points to is replaced and the link stays a link.
// The replacement keeps the former file's permission bits; several hard links are parted,
// with only the named one getting the new content. While it exists it holds a write lock on
// the former file, so a save fails while another process holds any lock on it.
class ReplacementFile {
public:
    // Throws std::system_error when the file may not be written or the temporary file
    // cannot be made (read-only file, missing or closed folder, a directory, a lock).
    explicit ReplacementFile(const std::string& path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Writes all the bytes, run after run, and flushes them to disk; false when either fell
    // short (errno says why).
    bool WriteAndFlush(const std::vector<std::string_view>& runs);

    // Puts the new content in place of the former file; throws std::system_error if it cannot.
    void PutInPlace();

private:
    void Release();

    std::string target_;
    std::string temporary_;
    int targetDescriptor_ = -1;
    int temporaryDescriptor_ = -1;
};
