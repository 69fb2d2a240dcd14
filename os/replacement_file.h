#pragma once

#include "save_backup.h"
#include "save_target.h"
#include "temporary_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The new content of a file. It is written to a temporary file beside the former one, made
// readable by its creator alone and given the former file's owner, group, extended attributes
// (ACLs among them) and mode before a byte goes in, and renamed over it only once it is complete
// and on disk, so a failure at any point leaves the former file as it was. Where the temporary
// file cannot be given all of that (another owner or group, an attribute that cannot be set),
// cannot be made (a folder one may not write) or the former file has several hard links, the
// former file itself is written instead: its bytes are first copied to a backup in the user's
// state folder, flushed, from which a failure or the next start after a kill puts them back; and
// its room is reserved, so that a full disk fails before a byte of it changes.
// The file is found as the kernel finds it (save_target.h). While it exists it holds a write lock
// on the former file, so a save fails while another process holds any lock on it.
class ReplacementFile {
public:
    // Throws std::system_error when the file may not be written or the temporary file
    // cannot be made (read-only file, missing or closed folder, a directory, a lock).
    explicit ReplacementFile(const std::string& path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Writes all the bytes, run after run, and flushes them to disk; false when either fell
    // short (errno says why). The bytes copied and written are told to `progress`; where it asks
    // to stop, this fails with ECANCELED and the former file holds its former bytes: a temporary
    // file is not put in place, and a file written in place gets its bytes back from the backup.
    bool WriteAndFlush(const std::vector<std::string_view>& runs, WorkProgress* progress = nullptr);

    // Puts the new content in place of the former file; throws std::system_error if it cannot.
    void PutInPlace();

private:
    bool WritesInPlace() const { return !temporary_.descriptor.IsOpen(); }
    bool WriteInPlace(const std::vector<std::string_view>& runs, off_t length, WorkProgress* progress);
    void DropTemporaryFile();

    std::string stateFolder_;
    SaveTarget target_;
    TemporaryFile temporary_;
    std::optional<SaveBackup> backup_;
};
