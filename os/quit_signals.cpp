/*
 * Passes quit signals on through a pipe, with a handler that only calls write(), which is allowed
 * inside one.
 */
#include "quit_signals.h"

#include "posix_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

int writingEnd = -1;

void WriteSignalNumber(int signal)
{
    // The signal may land between a failed call and its look at errno, so errno must come out
    // unchanged.
    const int savedErrno = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(writingEnd, &number, 1);  // a full pipe already has one
    errno = savedErrno;
}

}  // namespace

int CatchQuitSignals()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ThrowLastSystemError();
    // Set before the handlers are installed, since a signal may arrive at once.
    writingEnd = ends[1];
    struct sigaction action { };
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        if (sigaction(signal, &action, nullptr) != 0) ThrowLastSystemError();
    return ends[0];
}
