#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>

// Ends the program through its message loop when SIGTERM, SIGHUP or SIGINT arrives, instead of
// at once: first `beforeQuitting` runs (the unsaved text is written down), then every running
// loop ends, without asking the window, and the program returns the status a shell expects of
// the signal (128 and its number). A save under way finishes first: it runs in the loop's turn.
class QuitOnSignals : public QObject {
public:
    explicit QuitOnSignals(std::function<void()> beforeQuitting);

private:
    void Quit();

    std::function<void()> beforeQuitting_;
    QSocketNotifier notifier_;
};
