#pragma once

#include <QString>

#include <string>

// A file's full path as a message shows it: a relative name taken from the current folder, the
// name's bytes read in the system's encoding.
QString ShownPath(const std::string& path);
