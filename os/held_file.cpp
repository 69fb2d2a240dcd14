/*
 * Opens or creates a file, locks it without waiting and ties the lock to an object. The lock goes
 * with the open descriptor, so closing that lets the file go; -1 marks an object that was moved
 * from. Both factories wrap the descriptor in a HeldFile before asking for the lock, so a throw or
 * an early return from there on closes it.
 */
#include "held_file.h"

#include "posix_failure.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

HeldFile HeldFile::Create(const std::string& folder, const std::string& prefix)
{
    std::string path = folder + "/" + prefix + "XXXXXX";
    // mkostemp() writes the random letters over the X's in `path` itself, which then holds the
    // real name.
    const int descriptor = mkostemp(path.data(), O_CLOEXEC);  // 0600
    if (descriptor < 0) ThrowLastSystemError();
    HeldFile file(descriptor, std::move(path));
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) ThrowLastSystemError();
    return file;
}

std::optional<HeldFile> HeldFile::TryHold(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        if (errno == ENOENT) return std::nullopt;
        ThrowLastSystemError();
    }
    HeldFile file(descriptor, path);
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        ThrowLastSystemError();
    }
    // Its holder may have put a new file in its place meanwhile and let this one go.
    struct stat held {
    }, named{};
    if (fstat(descriptor, &held) != 0) ThrowLastSystemError();
    // The lock is on the opened file, not on its name. If another file was renamed to `path`
    // between open() and flock(), the inode or device differs, and holding the old one would
    // protect nothing under that name.
    if (stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) return std::nullopt;
    return file;
}

HeldFile::HeldFile(HeldFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) { }

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

HeldFile::~HeldFile()
{
    if (descriptor_ >= 0) close(descriptor_);
}

std::string HeldFile::ReadAll() const
{
    std::string bytes;
    char buffer[1 << 16];
    // pread() with its own offset starts at the beginning on every call and leaves the
    // descriptor's position alone.
    for (off_t at = 0;;) {
        const ssize_t count = pread(descriptor_, buffer, sizeof buffer, at);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) ThrowLastSystemError();
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
        at += count;
    }
}
