/*
 * Turns the station's arguments into one parsed command or one usage error, and writes the
 * matching help and error texts. The parser walks from left to right, and the first plain argument
 * is the command word. Run, discover, show, report and extension give all that follows to their
 * own option parser and return at once. The other commands stay in the loop, gather plain
 * arguments as paths and have the number of paths checked at the end where it matters.
 */
#include "kvo/station/text.h"
#include "kvo/station/cli.h"

namespace kvo::station {

namespace {

// Leaves the command empty, which is how runStation tells an error from a result. The optional
// kind decides whose help usageErrorText recommends.
ParsedCommandLine usageError(std::string message, std::optional<CommandKind> in = std::nullopt) {
    return {std::nullopt, std::move(message), in};
}

// The inverse of commandNamed, so a new command needs its word in both. The switch has no default,
// so a compiler can warn about a kind left out.
const char* commandWord(CommandKind kind) {
    switch (kind) {
    case CommandKind::Help: return "help";
    case CommandKind::Register: return "register";
    case CommandKind::Unregister: return "unregister";
    case CommandKind::Modules: return "modules";
    case CommandKind::Run: return "run";
    case CommandKind::Discover: return "discover";
    case CommandKind::Show: return "show";
    case CommandKind::Report: return "report";
    case CommandKind::Extension: return "extension";
    }
    return "";
}

// -h or --help among a command's own arguments (up to a "--").
bool asksForHelp(const std::vector<std::string>& args, std::size_t from) {
    for (std::size_t i = from; i < args.size(); ++i) {
        // Words after "--" are paths even when they look like options: `register -- -h` registers
        // a module called -h.
        if (args[i] == "--") return false;
        if (args[i] == "-h" || args[i] == "--help") return true;
    }
    return false;
}

std::optional<CommandKind> commandNamed(const std::string& name) {
    if (name == "help") return CommandKind::Help;
    if (name == "register") return CommandKind::Register;
    if (name == "unregister") return CommandKind::Unregister;
    if (name == "modules") return CommandKind::Modules;
    if (name == "run") return CommandKind::Run;
    if (name == "discover") return CommandKind::Discover;
    if (name == "show") return CommandKind::Show;
    if (name == "report") return CommandKind::Report;
    if (name == "extension") return CommandKind::Extension;
    return std::nullopt;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    std::optional<CommandKind> kind;
    // Set by the first "--": from then on an argument is the command word or a path, even with a
    // leading dash. A second "--" is therefore a plain argument.
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Before a command word this wins over whatever follows: `station -h bogus` shows the
        // whole usage, since helpFor stays unset. The paths are cleared for a case such as `help x
        // -h`, where x was already gathered.
        if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            line.kind = CommandKind::Help;
            line.paths.clear();
            return {line, {}, std::nullopt};
        }
        // rfind at position 0 is a prefix test, for the form `--registry=DIR`. The loop goes on
        // after register, unregister and modules, so the option may also follow those words.
        if (!optionsEnded && (arg == "--registry" || arg.rfind("--registry=", 0) == 0)) {
            std::string dir;
            if (arg == "--registry") {
                if (i + 1 >= args.size()) return usageError("--registry needs a folder");
                // Takes the next argument as the folder whatever it looks like, and moves the
                // index so that the loop does not read it again as a command or path.
                dir = args[++i];
            } else {
                dir = arg.substr(std::string("--registry=").size());
            }
            // Catches `--registry=` and an empty next argument. A repeated option is no error: the
            // last folder wins.
            if (dir.empty()) return usageError("--registry needs a folder");
            line.registryDir = dir;
            continue;
        }
        // A lone "-" is no option and passes as a plain argument. A command's own option is
        // refused here when it stands before the command word.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + arg);
        if (!kind) {
            kind = commandNamed(arg);
            if (!kind) return usageError("unknown command " + arg);
            // Asked before the command's arguments are parsed, so `run --bogus -h` shows the usage
            // of run and no error.
            if (*kind != CommandKind::Help && asksForHelp(args, i + 1)) {
                line.kind = CommandKind::Help;
                line.helpFor = kind;
                line.paths.clear();
                return {line, {}, std::nullopt};
            }
            if (*kind == CommandKind::Run) {
                // Everything after "run" is the run's own.
                ParsedRunOptions run = parseRunOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                // The parser's message goes out with the kind, so that the hint names `station run
                // -h`. The range it was given starts one past the command word and is empty when
                // that word comes last.
                if (!run.options) return usageError(run.error, kind);
                line.kind = CommandKind::Run;
                line.run = std::move(run.options);
                return {line, {}, std::nullopt};
            }
            if (*kind == CommandKind::Discover) {
                ParsedDiscoverOptions discover =
                    parseDiscoverOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!discover.options) return usageError(discover.error, kind);
                line.kind = CommandKind::Discover;
                line.discover = std::move(discover.options);
                return {line, {}, std::nullopt};
            }
            if (*kind == CommandKind::Show) {
                ParsedShowOptions show = parseShowOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!show.options) return usageError(show.error, kind);
                line.kind = CommandKind::Show;
                line.show = std::move(show.options);
                return {line, {}, std::nullopt};
            }
            if (*kind == CommandKind::Report) {
                ParsedReportOptions report =
                    parseReportOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!report.options) return usageError(report.error, kind);
                line.kind = CommandKind::Report;
                line.report = std::move(report.options);
                return {line, {}, std::nullopt};
            }
            if (*kind == CommandKind::Extension) {
                ParsedExtensionOptions extension =
                    parseExtensionOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!extension.options) return usageError(extension.error, kind);
                line.kind = CommandKind::Extension;
                line.extension = std::move(extension.options);
                return {line, {}, std::nullopt};
            }
            continue;
        }
        line.paths.push_back(arg);
    }
    // Reached by an empty argument list, and by one with nothing but options, such as `--registry
    // DIR`.
    if (!kind) return usageError("no command given");
    line.kind = *kind;
    switch (line.kind) {
    case CommandKind::Help:
        if (!line.paths.empty()) return usageError("help takes no arguments", line.kind);
        break;
    case CommandKind::Register:
    case CommandKind::Unregister:
        if (line.paths.empty())
            return usageError(std::string(commandWord(line.kind)) + " needs a module path", line.kind);
        break;
    // Modules may go without a path. The five kinds after it returned inside the loop and stand
    // here only to complete the switch.
    case CommandKind::Modules:
    case CommandKind::Run:
    case CommandKind::Discover:
    case CommandKind::Show:
    case CommandKind::Report:
    case CommandKind::Extension:
        break;
    }
    return {line, {}, std::nullopt};
}

std::string usageText() {
    return std::string("usage: station [--registry DIR] COMMAND [ARGS]\n"
           "\n"
           "commands:\n"
           "  register PATH...     load each module and call its DllRegisterServer\n"
           "  unregister PATH...   load each module and call its DllUnregisterServer\n"
           "  modules [PATH...]    list each module's type library and classes; without a\n"
           "                       path, the modules whose type library is registered\n"
           "  help                 show this text\n") +
           runUsageText() + discoverUsageText() + showUsageText() + reportUsageText() + extensionUsageText() +
           "\n"
           "options:\n"
           "  --registry DIR       registry folder (default: KVO_REGISTRY_DIR, else\n"
           "                       $XDG_CONFIG_HOME/kvo/registry)\n"
           "  -h, --help           show this text\n"
           "\n"
           "exit codes: 0 success, 1 failure, 2 usage error (run: also 3 complete with\n"
           "gaps, 4 stopped by the user); `station COMMAND -h` shows one command's usage\n";
}

// The texts for register, unregister and modules repeat wording of usageText, so a change belongs
// in both places.
std::string commandUsageText(CommandKind kind) {
    switch (kind) {
    case CommandKind::Help: return usageText();
    case CommandKind::Register:
        return "usage: station [--registry DIR] register PATH...\n"
               "  load each module and call its DllRegisterServer; exit codes 0 success,\n"
               "  1 failure, 2 usage error\n";
    case CommandKind::Unregister:
        return "usage: station [--registry DIR] unregister PATH...\n"
               "  load each module and call its DllUnregisterServer; exit codes 0 success,\n"
               "  1 failure, 2 usage error\n";
    case CommandKind::Modules:
        return "usage: station [--registry DIR] modules [PATH...]\n"
               "  list each module's type library and classes; without a path, the modules\n"
               "  whose type library is registered\n";
    case CommandKind::Run: return runHelpText();
    case CommandKind::Discover: return "usage: station\n" + discoverUsageText();
    case CommandKind::Show: return "usage: station\n" + showUsageText();
    case CommandKind::Report: return "usage: station\n" + reportUsageText();
    case CommandKind::Extension: return "usage: station\n" + extensionUsageText();
    }
    return usageText();
}

// The message can quote an argument as typed, so it passes through printableMessage first.
// `station register` alone gives "register needs a module path" and a hint at `station register
// -h`; an unknown command carries no kind and gets `station -h`.
std::string usageErrorText(const ParsedCommandLine& parsed) {
    const std::string help = parsed.errorIn && *parsed.errorIn != CommandKind::Help
                                 ? std::string("station ") + commandWord(*parsed.errorIn) + " -h"
                                 : std::string("station -h");
    return "station: " + printableMessage(parsed.error) + "\n(`" + help + "` shows the usage)\n";
}

}  // namespace kvo::station
