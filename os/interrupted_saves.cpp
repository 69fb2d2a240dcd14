#include "interrupted_saves.h"

#include "descriptor.h"
#include "held_file.h"
#include "killed_save_file.h"
#include "save_backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

struct LeftBackup {
    HeldFile file;
    BackupRecord record;
};

void RemoveHeld(const HeldFile& file)
{
    unlinkat(AT_FDCWD, file.Path().c_str(), 0);
}

// The backups in the folder that no running save holds. A backup that was never made whole goes
// at once: its save had not yet touched its file.
std::vector<LeftBackup> LeftBackups(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<LeftBackup> left;
    std::error_code failure;
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        const bool unfinished = name.starts_with(UnfinishedBackupPrefix);
        if (!unfinished && !name.starts_with(BackupPrefix)) continue;
        try {
            std::optional<HeldFile> file = HeldFile::TryHold(entry->path().string());
            if (!file) continue;
            std::optional<BackupRecord> record = unfinished ? std::nullopt : ReadBackupRecord(file->Descriptor());
            if (record)
                left.push_back({std::move(*file), std::move(*record)});
            else
                RemoveHeld(*file);
        } catch (const std::system_error&) {
            // one that cannot be opened stays for a later start
        }
    }
    return left;
}

bool Names(const BackupRecord& record, const struct stat& status)
{
    return record.device == status.st_dev && record.inode == status.st_ino;
}

// The file the backup was kept for, open for reading and writing and locked; not open where it is busy or
// cannot be opened now, and `gone` where the path no longer names that file.
Descriptor OpenKeptFile(const BackupRecord& record, bool& gone)
{
    gone = false;
    const Descriptor found(open(record.fullPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status { };
    if (!found.IsOpen()) {
        gone = errno == ENOENT || errno == ENOTDIR;
        return {};
    }
    if (fstat(found.Get(), &status) != 0) return {};
    if (!S_ISREG(status.st_mode) || !Names(record, status)) {
        gone = true;
        return {};
    }
    const std::string reopened = "/proc/self/fd/" + std::to_string(found.Get());
    Descriptor file(open(reopened.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen() || flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return {};
    return file;
}

// Writes the former bytes back where the file holds what the killed save can have left; true where
// the backup may go.
bool PutRight(LeftBackup& backup, int file)
{
    switch (WhatTheKilledSaveLeft(backup.file.Descriptor(), backup.record, file)) {
    case KilledSaveLeft::FormerOrTorn:
        return WriteBackFromBackup(backup.file.Descriptor(), backup.record, file);
    case KilledSaveLeft::NewContent:
        return true;
    case KilledSaveLeft::ChangedSince:
        std::fprintf(stderr, "kirven: %s was written by another program after a save of it was cut short; it is left as it is\n",
            backup.record.fullPath.c_str());
        return true;
    case KilledSaveLeft::Unknown:
        break;
    }
    return false;
}

}  // namespace

void RepairInterruptedSaves(const std::string& folder) noexcept
{
    try {
        for (LeftBackup& backup : LeftBackups(folder)) {
            bool gone = false;
            const Descriptor file = OpenKeptFile(backup.record, gone);
            if (gone || (file.IsOpen() && PutRight(backup, file.Get()))) RemoveHeld(backup.file);
        }
    } catch (const std::exception&) {
        // what could not be put right stays for a later start
    }
}

bool RepairInterruptedSavesOf(const std::string& folder, int file, const struct stat& status, const std::string& fullPath)
{
    for (LeftBackup& backup : LeftBackups(folder)) {
        if (Names(backup.record, status)) {
            if (!PutRight(backup, file)) return false;
        } else if (backup.record.fullPath != fullPath) {
            continue;
        }
        RemoveHeld(backup.file);
    }
    return true;
}
