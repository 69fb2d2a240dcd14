#pragma once

#include "support/modal_script.h"

#include <QApplication>
#include <QTest>

// Keys as a user presses them: they go where the focus is, in whichever window is active, or
// to the menu that is open.

// Whether the focus is in the window, as the window system gives it.
inline bool FocusIn(QWidget* window)
{
    return QTest::qWaitFor([window] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == window; });
}

inline QWidget* KeyTarget()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup : QApplication::focusWidget();
}

inline void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = KeyTarget();
    QVERIFY2(target, "no widget has the focus");
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

inline void Type(const char* text)
{
    QWidget* target = KeyTarget();
    QVERIFY2(target, "no widget has the focus");
    QTest::keyClicks(target, text);
}

inline ModalScript::Step PressInDialog(int key)
{
    return [key](QWidget* dialog) { QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, static_cast<Qt::Key>(key)); };
}
