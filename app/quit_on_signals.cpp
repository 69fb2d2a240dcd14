/*
 * Turns a byte read from the signal descriptor into an exit of the message loop.
 */
#include "quit_on_signals.h"

#include "os/quit_signals.h"

#include <QCoreApplication>

#include <unistd.h>

QuitOnSignals::QuitOnSignals(std::function<void()> beforeQuitting)
    : beforeQuitting_(std::move(beforeQuitting)), notifier_(CatchQuitSignals(), QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::Quit);
}

void QuitOnSignals::Quit()
{
    char signal = 0;
    if (read(static_cast<int>(notifier_.socket()), &signal, 1) != 1) return;
    // Later signals no longer start this again.
    notifier_.setEnabled(false);
    beforeQuitting_();
    // SIGTERM is 15, which gives 143.
    QCoreApplication::exit(128 + signal);
}
