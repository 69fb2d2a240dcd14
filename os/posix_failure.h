#pragma once

#include <sys/types.h>

#include <cerrno>
#include <system_error>

[[noreturn]] inline void ThrowSystemError(int errorNumber)
{
    throw std::system_error(errorNumber, std::generic_category());
}

[[noreturn]] inline void ThrowLastSystemError()
{
    ThrowSystemError(errno);
}

// The error a transfer reports for a name that is not a regular file: only those hold text.
int NotARegularFileError(mode_t mode);
