#include "replacement_file.h"

#include "posix_failure.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <random>

namespace {

constexpr int MaximumLinksFollowed = 40;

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

int CreateUniqueFile(const std::string& stem, std::string& name)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(random() % 1000000000);
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

bool WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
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
        if (flock(targetDescriptor_, LOCK_EX | LOCK_NB) != 0) {
            const int failure = errno;
            Release();
            ThrowSystemError(failure);
        }
    }

    temporaryDescriptor_ = CreateUniqueFile(FolderOf(target_) + "/." + NameOf(target_) + ".saving-", temporary_);
    const bool keptMode = temporaryDescriptor_ >= 0 && (!exists || fchmod(temporaryDescriptor_, status.st_mode & 07777) == 0);
    if (!keptMode) {
        const int failure = errno;
        Release();
        ThrowSystemError(failure);
    }
}

ReplacementFile::~ReplacementFile()
{
    Release();
}

void ReplacementFile::Release()
{
    if (temporaryDescriptor_ >= 0) {
        close(temporaryDescriptor_);
        temporaryDescriptor_ = -1;
        unlink(temporary_.c_str());
    }
    if (targetDescriptor_ >= 0) {
        close(targetDescriptor_);
        targetDescriptor_ = -1;
    }
}

bool ReplacementFile::WriteAndFlush(const std::vector<std::string_view>& runs)
{
    for (const std::string_view run : runs) {
        if (!WriteAll(temporaryDescriptor_, run)) return false;
    }
    return fsync(temporaryDescriptor_) == 0;
}

void ReplacementFile::PutInPlace()
{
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
