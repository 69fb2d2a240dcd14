/*
 * Runs work on a second thread while a nested event loop keeps the window painting. Run holds its
 * caller until that thread is done; the timer and the application-wide event filter serve from
 * construction to destruction. Both threads share one progress object: the work receives it, the
 * timer reads it, and Escape or the panel's button cancels through it.
 */
#include "window_work.h"

#include "components/progress_panel.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <thread>

namespace {

// A work that ends sooner shows nothing.
constexpr int ShownAfterMilliseconds = 500;
constexpr int ToldEveryMilliseconds = 50;

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

}  // namespace

WindowWork::WindowWork(QWidget& window, ProgressPanel& panel, const QString& doing) : window_(window), panel_(panel)
{
    panel_.Begin(doing);
    connect(&panel_, &ProgressPanel::CancelClicked, this, [this] { progress_.Cancel(); });
    connect(&telling_, &QTimer::timeout, this, [this] {
        panel_.ShowProgress(progress_.Done(), progress_.Total());
        // Single-shot and restarted here, so updates come at about 500 ms, then 550, 600 and so
        // on.
        telling_.start(ToldEveryMilliseconds);
    });
    telling_.setSingleShot(true);
    telling_.start(ShownAfterMilliseconds);
    qApp->installEventFilter(this);
}

WindowWork::~WindowWork()
{
    panel_.End();
}

void WindowWork::Run(const std::function<void(WorkProgress& progress)>& work)
{
    QEventLoop loop;
    std::atomic<bool> ended = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(progress_);
        } catch (...) {
            // An exception leaving the thread's function would terminate the program, so Run
            // rethrows it in its caller.
            failure = std::current_exception();
        }
        // Set before the quit is posted, so that the event waking the wait below finds it true.
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The program's end (a quit signal) ends every loop at once; the work finishes first.
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The worker may still be posting to the local loop after setting the flag.
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

bool WindowWork::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &window_) return false;
    const QEvent::Type type = event->type();
    // Taken for a key of the focus widget's own, so that no shortcut of a menu fires.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) progress_.Cancel();
        // Swallowed for the panel's widgets too: its button answers the mouse, not the keyboard.
        return true;
    }
    return IsInput(type) && widget != &panel_ && !panel_.isAncestorOf(widget);
}
