#include "save_backup.h"

#include "descriptor.h"
#include "file_bytes.h"
#include "state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>

namespace {

constexpr std::string_view Heading = "KIRVEN in-place save backup 1\n";

HeldFile CreateIn(const std::string& folder)
{
    MakeStateFolder(folder);
    return HeldFile::Create(folder, UnfinishedBackupPrefix);
}

// The heading, then "DEVICE INODE LENGTH PATHLENGTH\n" and the path; the file's bytes follow.
std::string RecordText(const BackupRecord& record)
{
    return std::string(Heading) + std::to_string(record.device) + " " + std::to_string(record.inode) + " " + std::to_string(record.length)
        + " " + std::to_string(record.fullPath.size()) + "\n" + record.fullPath;
}

template<typename Number> bool ReadNumber(std::string_view& text, char end, Number& number)
{
    const auto [rest, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure != std::errc() || rest == text.data() + text.size() || *rest != end) return false;
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
    return true;
}

}  // namespace

SaveBackup::SaveBackup(const std::string& folder) : folder_(folder), file_(CreateIn(folder)) { }

SaveBackup::~SaveBackup()
{
    if (!left_) unlinkat(AT_FDCWD, file_.Path().c_str(), 0);
}

bool SaveBackup::Keep(int file, const std::string& fullPath)
{
    struct stat status { };
    if (fstat(file, &status) != 0) return false;
    record_ = BackupRecord{status.st_dev, status.st_ino, status.st_size, fullPath, 0};
    const std::string record = RecordText(record_);
    record_.bytesAt = static_cast<off_t>(record.size());
    const int backup = file_.Descriptor();
    if (!ReserveRoom(backup, record_.bytesAt + record_.length) || !WriteAllAt(backup, record, 0)
        || !CopyBytes(file, 0, backup, record_.bytesAt, record_.length) || fdatasync(backup) != 0)
        return false;
    const std::string kept = folder_ + "/" + (file_.Path().substr(folder_.size() + 2));
    if (renameat(AT_FDCWD, file_.Path().c_str(), AT_FDCWD, kept.c_str()) != 0) return false;
    file_.Renamed(kept);
    const Descriptor folder(open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen()) FlushFolder(folder.Get());
    return true;
}

bool SaveBackup::WriteBack(int file) const
{
    return WriteBackFromBackup(file_.Descriptor(), record_, file);
}

std::optional<BackupRecord> ReadBackupRecord(int backup)
{
    std::string start(Heading.size() + 4 * 21 + PATH_MAX, '\0');
    ssize_t got;
    do {
        got = pread(backup, start.data(), start.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::nullopt;
    std::string_view text(start.data(), static_cast<std::size_t>(got));
    if (!text.starts_with(Heading)) return std::nullopt;
    text.remove_prefix(Heading.size());
    BackupRecord record;
    std::size_t pathLength = 0;
    if (!ReadNumber(text, ' ', record.device) || !ReadNumber(text, ' ', record.inode) || !ReadNumber(text, ' ', record.length)
        || !ReadNumber(text, '\n', pathLength) || text.size() < pathLength || record.length < 0)
        return std::nullopt;
    record.fullPath = std::string(text.substr(0, pathLength));
    record.bytesAt = static_cast<off_t>(static_cast<std::size_t>(got) - text.size() + pathLength);
    struct stat status { };
    if (fstat(backup, &status) != 0 || status.st_size != record.bytesAt + record.length) return std::nullopt;
    return record;
}

bool WriteBackFromBackup(int backup, const BackupRecord& record, int file)
{
    return ReserveRoom(file, record.length) && CopyBytes(backup, record.bytesAt, file, 0, record.length)
        && ftruncate(file, record.length) == 0 && fdatasync(file) == 0;
}
