#include "save_target.h"

#include "posix_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

namespace {

constexpr int OpenToWrite = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

Descriptor OpenFolder(const std::string& path)
{
    Descriptor folder(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) ThrowLastSystemError();
    return folder;
}

// Where the kernel found the file open as `descriptor`.
std::string PathOf(int descriptor)
{
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    char path[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length < 0) ThrowLastSystemError();
    if (length == static_cast<ssize_t>(sizeof path)) ThrowSystemError(ENAMETOOLONG);
    return std::string(path, static_cast<std::size_t>(length));
}

SaveTarget Existing(const Descriptor& found)
{
    struct stat status { };
    if (fstat(found.Get(), &status) != 0) ThrowLastSystemError();
    if (!S_ISREG(status.st_mode)) ThrowSystemError(NotARegularFileError(status.st_mode));

    SaveTarget target;
    target.fullPath = PathOf(found.Get());
    target.folder = OpenFolder(FolderOf(target.fullPath));
    target.name = NameOf(target.fullPath);
    // Read access is needed only to keep a copy of the former bytes while they are overwritten.
    for (const int access : {O_RDWR, O_WRONLY}) {
        target.file = Descriptor(openat(target.folder.Get(), target.name.c_str(), access | OpenToWrite));
        target.readable = access == O_RDWR;
        if (target.file.IsOpen() || errno != EACCES) break;
    }
    if (!target.file.IsOpen()) ThrowLastSystemError();
    if (fstat(target.file.Get(), &target.status) != 0) ThrowLastSystemError();
    // Another program moved the file meanwhile: its name here is no longer the file found.
    if (!SameFile(target.status, status)) ThrowSystemError(EBUSY);
    return target;
}

}  // namespace

SaveTarget FindSaveTarget(const std::string& path)
{
    const Descriptor found(open(path.c_str(), O_PATH | O_CLOEXEC));
    if (found.IsOpen()) return Existing(found);
    if (errno != ENOENT) ThrowLastSystemError();

    SaveTarget target;
    target.folder = OpenFolder(FolderOf(path));
    target.name = NameOf(path);
    struct stat named { };
    if (fstatat(target.folder.Get(), target.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(named.st_mode)) return target;
    // A link to a missing file: the kernel makes the file where the link points, as for any open.
    const Descriptor made(openat(target.folder.Get(), target.name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!made.IsOpen()) ThrowLastSystemError();
    return Existing(made);
}
