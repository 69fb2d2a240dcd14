/*
 * Definitions under the C library's own names take the program's file calls, let the spy that
 * `current` points to run its hooks, count, shorten or fail them, and make the request itself
 * through `syscall`, since calling the library's name would come straight back here. With no spy
 * alive each call goes through unchanged. Settings and counters are read afresh at each call, so a
 * test may change them between calls.
 */
#include "system_call_spy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {

// One spy at a time: the constructor overwrites this pointer, and the destructor clears it
// whichever object it names.
SystemCallSpy* current = nullptr;

bool IsInFolder(int descriptor, const std::string& folder)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target);
    // The link's text has no closing NUL, so its length bounds it. The added slash keeps `/tmp/a`
    // from taking in `/tmp/ab/x`; the folder must be given as the system resolves it, with no
    // slash at its end.
    return length > 0 && std::string_view(target, static_cast<std::size_t>(length)).starts_with(folder + "/");
}

void BeforeChange(const char* call)
{
    if (!current) return;
    ++current->changes;
    if (current->beforeChange) current->beforeChange(call, current->changes);
}

}  // namespace

SystemCallSpy::SystemCallSpy()
{
    current = this;
}

SystemCallSpy::~SystemCallSpy()
{
    current = nullptr;
}

extern "C" int fchown(int descriptor, uid_t owner, gid_t group)
{
    if (current && current->beforeOwnerChange) current->beforeOwnerChange(descriptor);
    return static_cast<int>(syscall(SYS_fchown, descriptor, owner, group));
}

extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length)
{
    BeforeChange("fallocate");
    if (current && current->reservationFailure != 0) {
        errno = current->reservationFailure;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fallocate, descriptor, mode, offset, length));
}

extern "C" ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset)
{
    const auto got = static_cast<ssize_t>(syscall(SYS_pread64, descriptor, buffer, size, offset));
    // The hook may make calls that set errno, and the caller must see what its own read left.
    const int failure = errno;
    if (current && current->afterRead) current->afterRead(++current->reads);
    errno = failure;
    return got;
}

extern "C" ssize_t pwrite(int descriptor, const void* buffer, size_t size, off_t offset)
{
    BeforeChange("pwrite");
    if (current) {
        // With 100 bytes before the full disk and `fullDiskWrites` 2, a write of 150 is cut to
        // 100, the next two fail, and later ones are no longer cut here.
        if (current->bytesWritten >= current->bytesBeforeFullDisk && current->fullDiskWrites > 0) {
            --current->fullDiskWrites;
            errno = ENOSPC;
            return -1;
        }
        if (current->largestWrite != 0) size = std::min(size, current->largestWrite);
        if (current->bytesBeforeFullDisk > current->bytesWritten)
            size = std::min(size, current->bytesBeforeFullDisk - current->bytesWritten);
    }
    const bool inFullFolder = current && !current->fullFolder.empty() && IsInFolder(descriptor, current->fullFolder);
    if (inFullFolder) {
        if (current->roomLeft == 0) {
            errno = ENOSPC;
            return -1;
        }
        size = std::min(size, current->roomLeft);
    }
    const auto written = static_cast<ssize_t>(syscall(SYS_pwrite64, descriptor, buffer, size, offset));
    if (current && written > 0) current->bytesWritten += static_cast<std::size_t>(written);
    if (inFullFolder && written > 0) current->roomLeft -= static_cast<std::size_t>(written);
    return written;
}

extern "C" int ftruncate(int descriptor, off_t length)
{
    BeforeChange("ftruncate");
    return static_cast<int>(syscall(SYS_ftruncate, descriptor, length));
}

extern "C" int fsync(int descriptor)
{
    BeforeChange("fsync");
    return static_cast<int>(syscall(SYS_fsync, descriptor));
}

extern "C" int fdatasync(int descriptor)
{
    BeforeChange("fdatasync");
    return static_cast<int>(syscall(SYS_fdatasync, descriptor));
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    BeforeChange("renameat");
    return static_cast<int>(syscall(SYS_renameat, fromFolder, from, toFolder, to));
}

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    BeforeChange("unlinkat");
    return static_cast<int>(syscall(SYS_unlinkat, folder, name, flags));
}

extern "C" int unlink(const char* path)
{
    BeforeChange("unlink");
    struct stat status { };
    // Size and link count are asked for before the name goes, as afterwards the path leads
    // nowhere. While another hard link is left the data stays on disk, so no room comes back.
    const bool freesRoom = current && !current->fullFolder.empty() && std::string_view(path).starts_with(current->fullFolder + "/")
        && stat(path, &status) == 0 && status.st_nlink == 1;
    const int done = static_cast<int>(syscall(SYS_unlink, path));
    if (freesRoom && done == 0) current->roomLeft += static_cast<std::size_t>(status.st_size);
    return done;
}
