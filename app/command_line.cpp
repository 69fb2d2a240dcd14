/*
 * Sorts the arguments into files, the two flags and the first unknown option in one pass. Nothing
 * is printed and nothing exits here: the caller acts on the result and prints the texts built
 * below.
 */
#include "command_line.h"

#include <string_view>

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An empty argument or a lone "-" is shorter than two characters and so counts as a file;
        // after "--" even "--help" does.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
            line.files.emplace_back(argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--help")
            line.help = true;
        else if (argument == "--version")
            line.version = true;
        else if (line.unknownOption.empty())
            line.unknownOption = argument;
    }
    return line;
}

std::string UsageText()
{
    return "Usage: kirven [FILE]\n"
           "Edits a DAT file (Shift_JIS text with CR LF line ends) in a window, reading FILE first\n"
           "when one is given.\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Qt's own options, such as -display, work as in any Qt program.\n";
}

std::string VersionText()
{
    return "KIRVEN " KIRVEN_VERSION "\n";
}
