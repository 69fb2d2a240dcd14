#include "file_reader.h"

#include "posix_failure.h"
#include "work_progress.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Steps small enough for a progress shown to move, and a stop to come soon.
constexpr std::size_t ToldStep = std::size_t{1} << 20;

bool SameTime(const timespec& one, const timespec& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

bool Unchanged(const struct stat& before, const struct stat& after)
{
    // The change time moves even when a program sets the modification time back, so a rewrite of
    // the same size still shows.
    return before.st_size == after.st_size && SameTime(before.st_mtim, after.st_mtim) && SameTime(before.st_ctim, after.st_ctim);
}

// Whether exactly `size` bytes were there to read from the start.
bool ReadExactly(int descriptor, char* buffer, std::size_t size, WorkProgress* progress)
{
    std::size_t arrived = 0;
    char beyond;  // one byte more than the size said proves the file grew
    while (true) {
        const bool atEnd = arrived == size;
        const std::size_t step = progress ? std::min(size - arrived, ToldStep) : size - arrived;
        const ssize_t got = atEnd ? pread(descriptor, &beyond, 1, static_cast<off_t>(size))
                                  : pread(descriptor, buffer + arrived, step, static_cast<off_t>(arrived));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowLastSystemError();
        if (got == 0 && atEnd) return true;
        if (got == 0 || atEnd) return false;
        arrived += static_cast<std::size_t>(got);
        if (progress && !progress->Advance(static_cast<std::uint64_t>(got))) throw WorkCancelled();
    }
}

}  // namespace

FileReader::FileReader(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO from waiting for a writer; regular files ignore it.
    descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) ThrowLastSystemError();

    int failure = 0;
    if (fstat(descriptor_, &status_) != 0)
        failure = errno;
    else if (!S_ISREG(status_.st_mode))
        failure = NotARegularFileError(status_.st_mode);
    else if (flock(descriptor_, LOCK_SH | LOCK_NB) != 0)
        failure = errno;
    if (failure != 0) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here;
        // `failure` keeps the error number, which close() might overwrite in errno.
        close(descriptor_);
        ThrowSystemError(failure);
    }
}

FileReader::~FileReader()
{
    close(descriptor_);
}

bool FileReader::ReadAll(char* buffer, WorkProgress* progress)
{
    if (progress) progress->Start(Size());
    const bool complete = ReadExactly(descriptor_, buffer, static_cast<std::size_t>(Size()), progress);
    struct stat after { };
    if (fstat(descriptor_, &after) != 0) ThrowLastSystemError();
    const bool unchanged = complete && Unchanged(status_, after);
    status_ = after;
    return unchanged;
}
