#include "replacement_file.h"

#include "file_attributes.h"
#include "posix_failure.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <random>

namespace {

constexpr int MaximumLinksFollowed = 40;
constexpr std::string_view TemporaryMark = ".saving-";
constexpr std::uint64_t TemporaryNumbers = 1000000000;  // nine digits at most
constexpr std::size_t TemporaryNumberDigits = 9;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The file that a path finally names, through any chain of symbolic links.
std::string FollowLinks(std::string path)
{
    for (int followed = 0; followed <= MaximumLinksFollowed; ++followed) {
        struct stat status { };
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0) ThrowLastSystemError();
        if (length == static_cast<ssize_t>(sizeof target)) ThrowSystemError(ENAMETOOLONG);
        const std::string linked(target, static_cast<std::size_t>(length));
        path = linked.front() == '/' ? linked : FolderOf(path) + "/" + linked;
    }
    ThrowSystemError(ELOOP);
}

// The temporary file's name up to its number: the target's own where that fits the folder's
// limit on names, the program's otherwise.
std::string TemporaryStem(const std::string& folder, const std::string& name)
{
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit < 0) limit = NAME_MAX;
    const std::size_t longest = 1 + name.size() + TemporaryMark.size() + TemporaryNumberDigits;
    const std::string stem = longest <= static_cast<std::size_t>(limit) ? name : "kirven";
    return folder + "/." + stem + std::string(TemporaryMark);
}

int CreateUniqueFile(const std::string& stem, mode_t mode, std::string& name)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(random() % TemporaryNumbers);
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// Room on disk for `length` bytes, the file's size kept, so that a full disk fails before the
// former content changes. Where the file system cannot reserve, the writing finds out alone.
bool Reserve(int descriptor, off_t length)
{
    if (length == 0) return true;
    int result;
    do {
        result = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP;
}

bool WriteAllAt(int descriptor, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written = pwrite(descriptor, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path) : target_(FollowLinks(path))
{
    struct stat status { };
    const bool exists = stat(target_.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) ThrowLastSystemError();
    if (exists && !S_ISREG(status.st_mode)) ThrowSystemError(NotARegularFileError(status.st_mode));

    if (exists) {
        // Opening for writing proves we may change the file; the lock keeps others off it.
        targetDescriptor_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (targetDescriptor_ < 0) ThrowLastSystemError();
        if (flock(targetDescriptor_, LOCK_EX | LOCK_NB) != 0 || fstat(targetDescriptor_, &status) != 0) {
            const int failure = errno;
            Release();
            ThrowSystemError(failure);
        }
        // A new file would part the former's other names from the new content.
        if (status.st_nlink > 1) return;
    }

    // A new name is as open from the start as it ends; a former file's content is kept from
    // others until the new file has the former's rights.
    const mode_t mode = exists ? 0600 : 0666;
    temporaryDescriptor_ = CreateUniqueFile(TemporaryStem(FolderOf(target_), NameOf(target_)), mode, temporary_);
    if (temporaryDescriptor_ < 0) {
        const int failure = errno;
        Release();
        ThrowSystemError(failure);
    }
    if (exists && !GiveAttributes(targetDescriptor_, status, temporaryDescriptor_)) DropTemporaryFile();
}

ReplacementFile::~ReplacementFile()
{
    Release();
}

void ReplacementFile::DropTemporaryFile()
{
    if (temporaryDescriptor_ < 0) return;
    close(temporaryDescriptor_);
    temporaryDescriptor_ = -1;
    unlink(temporary_.c_str());
}

void ReplacementFile::Release()
{
    DropTemporaryFile();
    if (targetDescriptor_ >= 0) {
        close(targetDescriptor_);
        targetDescriptor_ = -1;
    }
}

bool ReplacementFile::WriteAndFlush(const std::vector<std::string_view>& runs)
{
    off_t length = 0;
    for (const std::string_view run : runs) length += static_cast<off_t>(run.size());
    const int descriptor = WritesInPlace() ? targetDescriptor_ : temporaryDescriptor_;
    if (WritesInPlace() && !Reserve(descriptor, length)) return false;
    off_t offset = 0;
    for (const std::string_view run : runs) {
        if (!WriteAllAt(descriptor, run, offset)) return false;
        offset += static_cast<off_t>(run.size());
    }
    if (WritesInPlace()) return ftruncate(descriptor, length) == 0 && fdatasync(descriptor) == 0;
    return fsync(descriptor) == 0;
}

void ReplacementFile::PutInPlace()
{
    if (WritesInPlace()) return;  // the former file holds the new content already
    if (close(temporaryDescriptor_) != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int failure = errno;
        temporaryDescriptor_ = -1;
        unlink(temporary_.c_str());
        ThrowSystemError(failure);
    }
    temporaryDescriptor_ = -1;
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);  // makes the rename itself durable; a failure here loses nothing
        close(folder);
    }
}
