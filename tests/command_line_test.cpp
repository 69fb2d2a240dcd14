#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::vector<const char*> arguments;
    bool help;
    bool version;
    std::string unknownOption;
    std::vector<std::string> files;
};

// Before Qt has taken its options, the first pass sees them too: help and the version are
// found among them, and only the second pass, after Qt, acts on unknown options and files.
const Case Cases[] = {
    {"nothing", {}, false, false, "", {}},
    {"files in order, a lone dash a file", {"a.dat", "-", "../b.dat"}, false, false, "", {"a.dat", "-", "../b.dat"}},
    {"help anywhere, among Qt's options", {"-display", ":1", "a.dat", "--help"}, true, false, "-display", {":1", "a.dat"}},
    {"version", {"--version"}, false, true, "", {}},
    {"the first unknown option", {"-x", "a.dat", "--y"}, false, false, "-x", {"a.dat"}},
    {"after -- every argument is a file", {"--", "--help", "-x", "--"}, false, false, "", {"--help", "-x", "--"}},
};

TEST(CommandLine, ArgumentsAreSortedIntoOptionsAndFiles)
{
    for (const Case& test : Cases) {
        SCOPED_TRACE(test.name);
        std::vector<const char*> argv{"kirven"};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.help, test.help);
        EXPECT_EQ(line.version, test.version);
        EXPECT_EQ(line.unknownOption, test.unknownOption);
        EXPECT_EQ(line.files, test.files);
    }
}

}  // namespace
