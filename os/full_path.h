#pragma once

#include <string>
#include <string_view>

// The absolute form of a file name: a relative name is taken against the current directory,
// "." and ".." and repeated slashes are folded away by the name alone; links are not resolved.
std::string FullPathName(std::string_view path);
