// The station's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kvo/station/discover_command.h"
#include "kvo/station/extension_command.h"
#include "kvo/station/report_command.h"
#include "kvo/station/run_options.h"
#include "kvo/station/show_command.h"

namespace kvo::station {

enum class CommandKind {
    Help,        // -h, --help, help
    Register,    // register PATH...
    Unregister,  // unregister PATH...
    Modules,     // modules [PATH...]
    Run,         // run MODEL [OPTIONS]
    Discover,    // discover MODEL [--broadcast ADDRESS]
    Show,        // show MODEL WINDOW [OPTIONS]
    Report,      // report MODEL info|log|scan|method [OPTIONS]
    Extension,   // extension MODEL [OPTIONS]
};

struct CommandLine {
    CommandKind kind = CommandKind::Help;
    // Help: the command whose usage was asked for (-h after it); none for
    // the whole usage.
    std::optional<CommandKind> helpFor;
    std::vector<std::string> paths;
    // --registry DIR: the registry folder for this run (else KVO_REGISTRY_DIR).
    std::optional<std::string> registryDir;
    // run: the acquisition's options.
    std::optional<RunOptions> run;
    // discover: the search's options.
    std::optional<DiscoverOptions> discover;
    // show / report: the window or document and its options.
    std::optional<ShowOptions> show;
    std::optional<ReportOptions> report;
    // extension: the model and where its instrument is.
    std::optional<ExtensionOptions> extension;
};

// Either a command or a usage error (exit code 2).
struct ParsedCommandLine {
    std::optional<CommandLine> command;
    std::string error;
    std::optional<CommandKind> errorIn;  // the command the error is in, when one was named
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);
std::string usageText();
// The usage of one command (`station run -h`).
std::string commandUsageText(CommandKind kind);
// What a usage error prints: the error, and where the help is.
std::string usageErrorText(const ParsedCommandLine& parsed);

}  // namespace kvo::station
