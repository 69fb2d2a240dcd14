/*
 * Picks EISDIR for a folder's mode and EINVAL for others.
 */
#include "posix_failure.h"

#include <sys/stat.h>

int NotARegularFileError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}
