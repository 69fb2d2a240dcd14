#pragma once

#include "editor/memo.h"

#include <QString>

#include <functional>

// Does `act` to the editor and waits until the editor has repainted.
void ActAndWaitForRepaint(TMemo& memo, const std::function<void()>& act);
void SendAndRepaint(TMemo& memo, QEvent& event);
void Press(TMemo& memo, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
