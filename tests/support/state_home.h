#pragma once

#include <string>

// Points XDG_STATE_HOME, for this process and the children it starts, at a folder of this test
// program's own for the user the process runs as now (after dropping privileges, the unprivileged
// user's), so that backups of saves in place go there. Returns the state folder a save uses.
// Every test of the program starts with its own user's.
std::string UseOwnStateHome();

// The names in the user's state folder, to prove that no backup was left behind.
std::string StateFolderListing();
