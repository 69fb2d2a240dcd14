#include "replacement_file.h"

#include "file_attributes.h"
#include "file_bytes.h"
#include "interrupted_saves.h"
#include "posix_failure.h"
#include "state_folder.h"
#include "work_progress.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool WriteRuns(int descriptor, const std::vector<std::string_view>& runs, WorkProgress* progress)
{
    off_t offset = 0;
    for (const std::string_view run : runs) {
        if (!WriteAllAt(descriptor, run, offset, progress)) return false;
        offset += static_cast<off_t>(run.size());
    }
    return true;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path) : stateFolder_(StateFolderPath()), target_(FindSaveTarget(path))
{
    const bool exists = target_.Exists();
    // The lock keeps others off the file.
    if (exists && flock(target_.file.Get(), LOCK_EX | LOCK_NB) != 0) ThrowLastSystemError();
    RemoveLeftTemporaryFiles(target_.folder.Get());

    // A new file would part the former's other names from the new content.
    if (!exists || target_.status.st_nlink == 1) {
        // A new name is as open from the start as it ends; a former file's content is kept from
        // others until the new file has the former's rights.
        temporary_ = CreateTemporaryFile(target_.folder.Get(), target_.name, exists ? 0600 : 0666);
        // A file one may write in a folder one may not is written in place.
        if (!temporary_.descriptor.IsOpen() && (!exists || errno != EACCES)) ThrowLastSystemError();
        if (exists && !WritesInPlace() && !GiveAttributes(target_.file.Get(), target_.status, temporary_.descriptor.Get()))
            DropTemporaryFile();
    }
    if (!WritesInPlace()) return;
    // The former bytes are copied aside before they are overwritten.
    if (!target_.readable) ThrowSystemError(EACCES);
    backup_.emplace(stateFolder_);
}

ReplacementFile::~ReplacementFile()
{
    DropTemporaryFile();
}

void ReplacementFile::DropTemporaryFile()
{
    if (WritesInPlace()) return;
    unlinkat(target_.folder.Get(), temporary_.name.c_str(), 0);
    temporary_.descriptor.Close();
}

bool ReplacementFile::WriteAndFlush(const std::vector<std::string_view>& runs, WorkProgress* progress)
{
    if (target_.Exists() && !RepairInterruptedSavesOf(stateFolder_, target_.file.Get(), target_.status, target_.fullPath)) return false;
    off_t length = 0;
    for (const std::string_view run : runs) length += static_cast<off_t>(run.size());
    if (WritesInPlace()) return WriteInPlace(runs, length, progress);
    if (progress) progress->Start(static_cast<std::uint64_t>(length));
    if (!WriteRuns(temporary_.descriptor.Get(), runs, progress) || fsync(temporary_.descriptor.Get()) != 0) return false;
    return !progress || progress->Advance(0);  // the last moment a stop leaves the former file as it was
}

bool ReplacementFile::WriteInPlace(const std::vector<std::string_view>& runs, off_t length, WorkProgress* progress)
{
    const int file = target_.file.Get();
    if (progress) progress->Start(static_cast<std::uint64_t>(target_.status.st_size + length));
    if (!backup_->Keep(file, target_.fullPath, runs, progress) || !ReserveRoom(file, length)) return false;
    if (WriteRuns(file, runs, progress) && ftruncate(file, length) == 0 && fdatasync(file) == 0) return true;
    // The former bytes go back at once; where even that fails, the next start puts them back.
    const int failure = errno;
    if (!backup_->WriteBack(file)) backup_->Leave();
    errno = failure;
    return false;
}

void ReplacementFile::PutInPlace()
{
    if (WritesInPlace()) return;  // the former file holds the new content already
    // Still held while it is renamed, so that no other save takes it for one a killed save left.
    const int folder = target_.folder.Get();
    if (renameat(folder, temporary_.name.c_str(), folder, target_.name.c_str()) != 0) {
        const int failure = errno;
        DropTemporaryFile();
        ThrowSystemError(failure);
    }
    temporary_.descriptor.Close();
    FlushFolder(folder);  // makes the rename itself durable
}
