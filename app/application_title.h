#pragma once

#include <string>

// The program's title from its executable's path: the file name cut at its first ".", every
// letter after the first character in lower case ("/opt/ABC.EXE" gives "Abc").
std::string TitleFromExecutablePath(const std::string& path);

// The title of the running program: caption of every failure message box.
const std::string& ApplicationTitle();
