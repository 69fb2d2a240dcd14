#include "focus_keeper.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

FocusKeeper::FocusKeeper(QWidget* control) : QObject(control), control_(control)
{
    control_->setFocus();  // taken when the window is first activated
    qApp->installEventFilter(this);
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog that had the keys loses them as it starts to hide, before it is told it hides;
    // one closed before the window system made it active is made active once hidden.
    if (event->type() != QEvent::WindowDeactivate && event->type() != QEvent::WindowActivate) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow() || !dialog->isHidden()) return false;
    // One with no parent was shown while no window was active yet again (a failure told right
    // after a file dialog), over the control's window.
    QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : control_->window();
    if (!over->isVisible()) return false;
    if (over == control_->window()) control_->setFocus(Qt::ActiveWindowFocusReason);
    over->activateWindow();
    return false;
}
