#pragma once

#include "document/background_work.h"

#include <QObject>
#include <QTimer>

class ProgressPanel;
class QWidget;

// A read or a save run on a thread of its own while the window goes on painting. While this
// lives, the window takes no input but Escape and a click on the panel's Cancel button, which ask
// the work to stop; from half a second on, the panel shows how far the work has come.
class WindowWork final : public QObject, public BackgroundWork {
public:
    WindowWork(QWidget& window, ProgressPanel& panel, const QString& doing);
    ~WindowWork() override;
    WindowWork(const WindowWork&) = delete;
    WindowWork& operator=(const WindowWork&) = delete;

    // Runs the message loop until the work has ended.
    void Run(const std::function<void(WorkProgress& progress)>& work) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    ProgressPanel& panel_;
    WorkProgress progress_;
    QTimer telling_;
};
