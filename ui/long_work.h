#pragma once

#include "os/work_progress.h"

#include <QObject>
#include <QTimer>

class ProgressPanel;
class QString;
class QWidget;

// What the program shows and takes while a long work runs, on a thread of its own (a read, a
// save) or on this one, letting the window paint now and then (a search). While this lives, the
// window and its dialogs take no input but Escape and a click on the panel's Cancel button,
// which ask the work to stop, and none of its dialogs closes (the window's own close waits for
// the work's end); from half a second on, the panel shows how far the work has come.
class LongWork final : public QObject {
public:
    // The work that `doing` names has begun; the panel is not shown yet.
    LongWork(QWidget& window, ProgressPanel& panel, const QString& doing);
    ~LongWork() override;
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Told by the work how far it has come, and asked whether to stop.
    WorkProgress& Progress() { return progress_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    ProgressPanel& panel_;
    WorkProgress progress_;
    QTimer telling_;
};
