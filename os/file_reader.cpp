#include "file_reader.h"

#include "posix_failure.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileReader::FileReader(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO from waiting for a writer; regular files ignore it.
    descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) ThrowLastSystemError();

    struct stat status { };
    int failure = 0;
    if (fstat(descriptor_, &status) != 0)
        failure = errno;
    else if (!S_ISREG(status.st_mode))
        failure = NotARegularFileError(status.st_mode);
    else if (flock(descriptor_, LOCK_SH | LOCK_NB) != 0)
        failure = errno;
    if (failure != 0) {
        close(descriptor_);
        ThrowSystemError(failure);
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

FileReader::~FileReader()
{
    close(descriptor_);
}

void FileReader::ReadAll(char* buffer)
{
    const auto size = static_cast<std::size_t>(size_);
    std::size_t arrived = 0;
    char beyond;  // one byte more than the size said proves the file grew
    while (true) {
        const bool atEnd = arrived == size;
        const ssize_t got = atEnd ? read(descriptor_, &beyond, 1) : read(descriptor_, buffer + arrived, size - arrived);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowLastSystemError();
        if (got == 0 && atEnd) return;
        if (got == 0 || atEnd) ThrowSystemError(EBUSY);
        arrived += static_cast<std::size_t>(got);
    }
}
