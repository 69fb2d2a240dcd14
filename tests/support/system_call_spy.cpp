/*
 * Defines fchown, fallocate and pread in the program itself, each consulting the live spy, if
 * there is one, around the raw system call. The constructor registers the spy in one global
 * pointer and the destructor clears it, so spies must not overlap.
 */
#include "system_call_spy.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

SystemCallSpy* current = nullptr;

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
    if (current && current->reservationFailure != 0) {
        errno = current->reservationFailure;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fallocate, descriptor, mode, offset, length));
}

extern "C" ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset)
{
    const auto got = static_cast<ssize_t>(syscall(SYS_pread64, descriptor, buffer, size, offset));
    // The hook may change errno, which the caller needs as the read left it.
    const int failure = errno;
    if (current && current->afterRead) current->afterRead(++current->reads);
    errno = failure;
    return got;
}
