/*
 * Sends input to an editor and returns once its viewport has been painted, so that a caller can
 * time the whole way from a key to the repaint. The wait runs the event loop, so other pending
 * events are handled too.
 */
#include "repaint.h"

#include <QApplication>
#include <QKeyEvent>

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
    // Installed before acting, since the action itself may paint. If no paint follows, the loop
    // below does not end.
    memo.viewport()->installEventFilter(&watch);
    act();
    while (!painted) QApplication::processEvents(QEventLoop::AllEvents, 10);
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
