#pragma once

#include <QObject>

class QWidget;

// Gives a window's main control the keyboard focus when the window first shows and again
// whenever a dialog over the window closes; left alone, Qt gives it to the first widget of the
// tab chain (a tab bar), which takes no typing. Any dialog that closes while it has the keys
// hands them back to the window it was over (one with no parent, to the control's window), as a
// window manager would: without one, keys would go nowhere.
class FocusKeeper : public QObject {
    Q_OBJECT

public:
    explicit FocusKeeper(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* control_;
};
