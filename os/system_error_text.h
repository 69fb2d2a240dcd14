#pragma once

#include <string>

// The C library's text for an error number, in the user's language, as it goes into a message:
// at most 255 bytes, with trailing blanks, control characters and full stops cut away.
std::string SystemErrorText(int errorNumber);

// The cut applied to such a text: to 255 bytes at most, whole characters only, then without
// trailing bytes below "!" or ".".
std::string CutSystemText(std::string text);
