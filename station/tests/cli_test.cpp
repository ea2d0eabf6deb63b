/*
 * Checks how command-line words turn into a command or a usage error. parseCommandLine takes the
 * arguments as strings, without a program name, and returns a result that holds either a command
 * or an error text, so the tests read the command only after asserting that it is there. A table
 * drives most cases, a second test covers the registry option, and the last looks for key words in
 * the usage text.
 */
#include "kvo/station/cli.h"

#include <gtest/gtest.h>

namespace kvo::station {
namespace {

struct CliCase {
    const char* label;
    std::vector<std::string> args;
    bool ok;
    // Compared only when ok is true; in the failing rows K::Help and the empty paths are fillers
    // that the loop does not read.
    CommandKind kind;
    std::vector<std::string> paths;
    const char* errorPart;  // part of the usage error when !ok
};

TEST(CommandLine, ParsesCommandsOptionsAndErrors) {
    using K = CommandKind;
    const CliCase cases[] = {
        {"help flag", {"-h"}, true, K::Help, {}, ""},
        {"long help wins over a command", {"register", "a.so", "--help"}, true, K::Help, {}, ""},
        {"help command", {"help"}, true, K::Help, {}, ""},
        {"register one", {"register", "a.so"}, true, K::Register, {"a.so"}, ""},
        {"register two", {"register", "a.so", "b.so"}, true, K::Register, {"a.so", "b.so"}, ""},
        {"unregister", {"unregister", "x/y.so"}, true, K::Unregister, {"x/y.so"}, ""},
        {"modules bare", {"modules"}, true, K::Modules, {}, ""},
        {"modules paths", {"modules", "a.so", "b.so"}, true, K::Modules, {"a.so", "b.so"}, ""},
        {"path after --", {"modules", "--", "-odd.so"}, true, K::Modules, {"-odd.so"}, ""},
        {"nothing", {}, false, K::Help, {}, "no command"},
        {"unknown command", {"frobnicate"}, false, K::Help, {}, "unknown command frobnicate"},
        {"unknown option", {"-x", "modules"}, false, K::Help, {}, "unknown option -x"},
        {"register without path", {"register"}, false, K::Help, {}, "register needs a module path"},
        {"unregister without path", {"unregister"}, false, K::Help, {}, "unregister needs a module path"},
        {"help with argument", {"help", "x"}, false, K::Help, {}, "help takes no arguments"},
        {"registry without folder", {"modules", "--registry"}, false, K::Help, {}, "--registry needs a folder"},
        {"registry empty", {"--registry=", "modules"}, false, K::Help, {}, "--registry needs a folder"},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedCommandLine parsed = parseCommandLine(c.args);
        // ASSERT rather than EXPECT: a mismatch ends the test here, because the branch below
        // dereferences the optional command, which must not happen while it is empty.
        ASSERT_EQ(parsed.command.has_value(), c.ok) << parsed.error;
        if (c.ok) {
            EXPECT_EQ(parsed.command->kind, c.kind);
            EXPECT_EQ(parsed.command->paths, c.paths);
        } else {
            // The error only has to contain errorPart, so the wording around it can change without
            // touching the table.
            EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
        }
    }
}

TEST(CommandLine, RegistryFolderInEitherSpellingAndPosition) {
    // The folder comes once as a separate word before the command and once joined with = after it;
    // both must give the same registryDir and leave no stray path.
    for (const auto& args : {std::vector<std::string>{"--registry", "/tmp/r", "modules"},
                             std::vector<std::string>{"modules", "--registry=/tmp/r"}}) {
        const ParsedCommandLine parsed = parseCommandLine(args);
        ASSERT_TRUE(parsed.command) << parsed.error;
        EXPECT_EQ(parsed.command->kind, CommandKind::Modules);
        EXPECT_EQ(parsed.command->registryDir, "/tmp/r");
        EXPECT_TRUE(parsed.command->paths.empty());
    }
}

TEST(CommandLine, UsageNamesEveryCommandAndTheExitCodes) {
    const std::string usage = usageText();
    for (const char* word : {"register", "unregister", "modules", "--registry", "-h", "exit codes"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace kvo::station
