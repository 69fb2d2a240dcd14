#include "window_work.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <thread>

WindowWork::WindowWork(QWidget& window, ProgressPanel& panel, const QString& doing) : shown_(window, panel, doing) { }

void WindowWork::Run(const std::function<void(WorkProgress& progress)>& work)
{
    QEventLoop loop;
    std::atomic<bool> ended = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(shown_.Progress());
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The program's end (a quit signal) ends every loop at once; the work finishes first.
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
