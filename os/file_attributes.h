#pragma once

#include <sys/stat.h>

// Gives the file open as `fresh` what the file open as `former` has beyond its bytes: owner and
// group first (changing them clears setuid and setgid), then its extended attributes, which hold
// its ACLs too, with any the fresh file had of its own removed, then its mode. True when the
// fresh file ended up with all of it; false when something could not be given, the fresh file
// then being half-made and for throwing away.
bool GiveAttributes(int former, const struct stat& formerStatus, int fresh);
