#pragma once

#include "editor/memo.h"

#include <QString>

#include <functional>
#include <string>

// Driving the editor of the real window as a user would, for the benchmarks.

// Does `act` to the editor and waits until the editor has repainted.
void ActAndWaitForRepaint(TMemo& memo, const std::function<void()>& act);
void SendAndRepaint(TMemo& memo, QEvent& event);
void Press(TMemo& memo, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
// Puts the caret in the middle of the text: the view scrolled halfway, a click in it.
void CaretToMiddle(TMemo& memo);
// The memory the process holds now.
long CurrentKiB();
// The baseline of a save: the bytes written and flushed, without the editor.
void WriteAndFlush(const std::string& path, const std::string& bytes);
