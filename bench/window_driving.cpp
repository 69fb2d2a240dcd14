/*
 * Sends synthetic input to the editor and turns the event loop until a paint event reaches its
 * viewport, so a caller can time input through to repaint. Key presses pass through SendAndRepaint
 * to the waiting loop, while the click that places the caret is sent directly and gets a single
 * pass. The remaining helpers flush bytes to disk and read resident memory.
 */
#include "window_driving.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void ActAndWaitForRepaint(TMemo& memo, const std::function<void()>& act)
{
    bool painted = false;
    struct PaintWatch : QObject {
        bool& painted;
        explicit PaintWatch(bool& painted) : painted(painted) { }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) painted = true;
            return false;
        }
    } watch(painted);
    // Installed before the action so that a paint delivered during it counts too; the action must
    // cause a paint, or the wait never ends.
    memo.viewport()->installEventFilter(&watch);
    act();
    // One pass of the event loop at a time, as the program's own loop runs: a pass given a time
    // goes on for all of it while the idle-time layout has work, long after the paint.
    while (!painted) QApplication::processEvents();
    memo.viewport()->removeEventFilter(&watch);
}

void SendAndRepaint(TMemo& memo, QEvent& event)
{
    ActAndWaitForRepaint(memo, [&] { QApplication::sendEvent(&memo, &event); });
}

void Press(TMemo& memo, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    SendAndRepaint(memo, press);
}

void CaretToMiddle(TMemo& memo)
{
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
    const QPointF centre = memo.viewport()->rect().center();
    QMouseEvent press(
        QEvent::MouseButtonPress, centre, memo.viewport()->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport because the point is in its coordinates; keys go to the editor itself.
    QApplication::sendEvent(memo.viewport(), &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, centre, memo.viewport()->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &release);
    QApplication::processEvents();
}

void WriteAndFlush(const std::string& path, const std::string& bytes)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as failure, and fsync runs only once every byte is written.
    if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(file) != 0) std::abort();
    ::close(file);
}

long CurrentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    // With 4096-byte pages, 2560 resident pages give 2560 * 4 = 10240 KiB; an unreadable statm
    // gives 0.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
