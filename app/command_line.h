#pragma once

#include <string>
#include <vector>

// What the program's arguments ask for. An argument that starts with "-" (and is more than
// "-") is an option, up to a "--" after which every argument is a file. Qt knows its own
// options only once its application object exists, which needs a display: so help and the
// version are read before it takes them out, the files and the unknown options after.
struct CommandLine {
    bool help = false;
    bool version = false;
    // The first option that is neither ours nor taken by Qt; empty when there is none.
    std::string unknownOption;
    // As given, a relative path being taken from the current folder.
    std::vector<std::string> files;
};

// `argv` holds the program's name, then `argc` - 1 arguments.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// What --help and --version print.
std::string UsageText();
std::string VersionText();
