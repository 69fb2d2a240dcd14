#pragma once

#include <exception>
#include <functional>
#include <string>

// The text a failure message shows: a full stop is added unless the message ends in a
// character whose first byte is "." or below (such as ")" or "!").
std::string FailureText(const std::string& message);

// Shows a failure in a modal message box captioned with the application's title, then gives
// the focus back to where it was.
void ShowFailure(const std::exception& failure);

// Runs a command; a failure it raises is shown, and the program goes on.
void RunCommand(const std::function<void()>& command);
