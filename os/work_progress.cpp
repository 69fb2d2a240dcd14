#include "work_progress.h"

#include <cerrno>

bool WorkProgress::Advance(std::uint64_t bytes)
{
    done_ += bytes;
    if (!cancelled_) return true;
    errno = ECANCELED;
    return false;
}
