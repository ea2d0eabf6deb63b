#include "kvo/station/cli.h"

namespace kvo::station {

namespace {

ParsedCommandLine usageError(std::string message) { return {std::nullopt, std::move(message)}; }

std::optional<CommandKind> commandNamed(const std::string& name) {
    if (name == "help") return CommandKind::Help;
    if (name == "register") return CommandKind::Register;
    if (name == "unregister") return CommandKind::Unregister;
    if (name == "modules") return CommandKind::Modules;
    if (name == "run") return CommandKind::Run;
    if (name == "discover") return CommandKind::Discover;
    if (name == "show") return CommandKind::Show;
    if (name == "report") return CommandKind::Report;
    return std::nullopt;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    std::optional<CommandKind> kind;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            line.kind = CommandKind::Help;
            line.paths.clear();
            return {line, {}};
        }
        if (!optionsEnded && (arg == "--registry" || arg.rfind("--registry=", 0) == 0)) {
            std::string dir;
            if (arg == "--registry") {
                if (i + 1 >= args.size()) return usageError("--registry needs a folder");
                dir = args[++i];
            } else {
                dir = arg.substr(std::string("--registry=").size());
            }
            if (dir.empty()) return usageError("--registry needs a folder");
            line.registryDir = dir;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + arg);
        if (!kind) {
            kind = commandNamed(arg);
            if (!kind) return usageError("unknown command " + arg);
            if (*kind == CommandKind::Run) {
                // Everything after "run" is the run's own.
                ParsedRunOptions run = parseRunOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!run.options) return usageError(run.error);
                line.kind = CommandKind::Run;
                line.run = std::move(run.options);
                return {line, {}};
            }
            if (*kind == CommandKind::Discover) {
                ParsedDiscoverOptions discover =
                    parseDiscoverOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!discover.options) return usageError(discover.error);
                line.kind = CommandKind::Discover;
                line.discover = std::move(discover.options);
                return {line, {}};
            }
            if (*kind == CommandKind::Show) {
                ParsedShowOptions show = parseShowOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!show.options) return usageError(show.error);
                line.kind = CommandKind::Show;
                line.show = std::move(show.options);
                return {line, {}};
            }
            if (*kind == CommandKind::Report) {
                ParsedReportOptions report =
                    parseReportOptions({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()});
                if (!report.options) return usageError(report.error);
                line.kind = CommandKind::Report;
                line.report = std::move(report.options);
                return {line, {}};
            }
            continue;
        }
        line.paths.push_back(arg);
    }
    if (!kind) return usageError("no command given");
    line.kind = *kind;
    switch (line.kind) {
    case CommandKind::Help:
        if (!line.paths.empty()) return usageError("help takes no arguments");
        break;
    case CommandKind::Register:
    case CommandKind::Unregister:
        if (line.paths.empty())
            return usageError(std::string(line.kind == CommandKind::Register ? "register" : "unregister") +
                              " needs a module path");
        break;
    case CommandKind::Modules:
    case CommandKind::Run:
    case CommandKind::Discover:
    case CommandKind::Show:
    case CommandKind::Report:
        break;
    }
    return {line, {}};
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
           runUsageText() + discoverUsageText() + showUsageText() + reportUsageText() +
           "\n"
           "options:\n"
           "  --registry DIR       registry folder (default: KVO_REGISTRY_DIR, else\n"
           "                       $XDG_CONFIG_HOME/kvo/registry)\n"
           "  -h, --help           show this text\n"
           "\n"
           "exit codes: 0 success, 1 failure, 2 usage error\n";
}

}  // namespace kvo::station
