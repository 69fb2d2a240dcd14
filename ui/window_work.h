#pragma once

#include "document/background_work.h"
#include "long_work.h"

class ProgressPanel;
class QWidget;

// A read or a save run on a thread of its own while the window goes on painting, as a long
// work: no input but Escape and the panel's Cancel button, which ask it to stop, and from half a
// second on the panel shows how far it has come.
class WindowWork final : public BackgroundWork {
public:
    WindowWork(QWidget& window, ProgressPanel& panel, const QString& doing);

    // Runs the message loop until the work has ended.
    void Run(const std::function<void(WorkProgress& progress)>& work) override;

private:
    LongWork shown_;
};
