#pragma once

#include <string>

// The program's own folder for what it keeps between runs: $XDG_STATE_HOME/kirven, or
// ~/.local/state/kirven where XDG_STATE_HOME is unset or not an absolute path.
std::string StateFolderPath();

// Makes the folder, and any missing folder above it, readable by its user alone (0700); an
// existing folder is made so too. Throws std::system_error.
void MakeStateFolder(const std::string& path);
