#pragma once

#include <string>

// The editor's whole content as Shift_JIS bytes: every line end CR LF (but for a CR or LF that
// is the second byte of a two-byte character), never a NUL byte, no terminator.
using EditorText = std::string;
