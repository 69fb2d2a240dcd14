#pragma once

#include "held_file.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WorkProgress;

// The new content is checked in chunks this large: a file a killed save left holds whole chunks
// of it, then at most one cut short.
constexpr off_t SaveChunk = off_t{1} << 20;

// What a backup says of the file it belongs to, of the content the save was writing into it, and
// where in the backup the file's former bytes are.
struct BackupRecord {
    dev_t device = 0;
    ino_t inode = 0;
    off_t length = 0;
    std::string fullPath;
    // The new content: its length and the ByteHasher hash of each SaveChunk of it.
    off_t newLength = 0;
    std::vector<std::uint64_t> newChunkHashes;
    // The save failed and was putting the former bytes back, over any mix of the two.
    bool writingBack = false;
    off_t bytesAt = 0;
};

// A copy of a file's former bytes, kept in the user's state folder while the file is written in
// place, with a record of the file (its full path, device and inode) and of the new content. It
// is made under a hidden name (`.backup-XXXXXX`) and given its own (`backup-XXXXXX`) once
// complete and on disk, and held with flock() for as long as this object lives. It goes with the
// object unless it is left as the one whole copy of a file that could not be put right.
class SaveBackup {
public:
    // Makes the state folder where it is missing. Throws std::system_error.
    explicit SaveBackup(const std::string& folder);
    ~SaveBackup();
    SaveBackup(const SaveBackup&) = delete;
    SaveBackup& operator=(const SaveBackup&) = delete;

    // Copies the file's bytes and the record, with that of the new content `runs`, under the
    // backup's own name, flushed to disk with the folder. False on a failure (a full disk), errno
    // saying why; the copying is told to `progress`, as CopyBytes() tells it.
    bool Keep(int file, const std::string& fullPath, const std::vector<std::string_view>& runs, WorkProgress* progress = nullptr);
    // Puts the kept bytes back in the file, flushed; false with errno on a failure.
    bool WriteBack(int file);
    // The file holds neither its former bytes nor the new ones: the backup stays for the next start.
    void Leave() { left_ = true; }

private:
    std::string folder_;
    HeldFile file_;
    BackupRecord record_;
    bool left_ = false;
};

constexpr const char* UnfinishedBackupPrefix = ".backup-";
constexpr const char* BackupPrefix = "backup-";

// The record at the start of a backup; nullopt where the backup is not whole.
std::optional<BackupRecord> ReadBackupRecord(int backup);

// Writes the bytes a backup keeps back into `file`: its former length, flushed to disk. The
// backup first says so on disk, as the file holds a mix of former and new bytes meanwhile.
bool WriteBackFromBackup(int backup, BackupRecord& record, int file);
