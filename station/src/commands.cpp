/*
 * Runs one station command from its raw arguments to its exit code. The arguments are parsed
 * first, then the registry folder is set, and only then is the command dispatched. Registration
 * and module listing are done here, while the other commands get their parsed options passed on.
 * Work on several modules goes on after one fails, and the exit code tells that at least one did.
 */
#include "kvo/station/text.h"
#include "kvo/station/commands.h"

#include "kvo/station/cli.h"
#include "kvo/station/discover_command.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/listing.h"
#include "kvo/station/module.h"
#include "kvo/station/run_command.h"
#include "kvo/win/registry.h"
#include "kvo/win/settings.h"

namespace kvo::station {

namespace {

// How long a module may take to let go of its threads after registration.
constexpr std::chrono::milliseconds kUnloadWait{5000};

// Serves both directions, which differ only in the entry point called. The result only ever
// changes to failure, so a later success does not hide an earlier error.
int registerModules(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const bool registering = line.kind == CommandKind::Register;
    const char* entry = registering ? "DllRegisterServer" : "DllUnregisterServer";
    int result = ExitOk;
    for (const std::string& path : line.paths) {
        std::unique_ptr<Module> module;
        try {
            module = Module::load(path);
        } catch (const ModuleError& error) {
            err << "station: " << printableMessage(error.what()) << "\n";
            result = ExitFailure;
            continue;
        }
        // The whole entry point is one registry transaction: its changes
        // reach the hive in one atomic write, and none of a failed one stays.
        HRESULT hr = E_FAIL;
        {
            kvo::win::registry::Transaction transaction;
            hr = registering ? module->registerServer() : module->unregisterServer();
            if (SUCCEEDED(hr)) {
                // A failed commit turns a successful entry point into a failure, so the report and
                // the exit code follow what reached the registry. The inner scope ends the
                // transaction before the module is unloaded.
                if (const LONG written = transaction.commit(); written != ERROR_SUCCESS) hr = HRESULT_FROM_WIN32(written);
            }
        }
        (FAILED(hr) ? err : out) << entry << " " << printable(module->path()) << ": "
                                 << hresultText(hr, ResultSource::Registration) << (FAILED(hr) ? registryTrouble() : "")
                                 << "\n";
        if (FAILED(hr)) result = ExitFailure;
        // A module still busy after the wait is reported and abandoned, but that alone does not
        // make the command fail.
        if (!module->unloadWhenIdle(kUnloadWait)) {
            err << "station: " << printable(module->path()) << " still busy after " << entry
                << " (DllCanUnloadNow answers S_FALSE); left loaded\n";
            module->abandon();
        }
    }
    return result;
}

int listModules(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::vector<std::string> paths;
    for (const std::string& path : line.paths) paths.push_back(absoluteModulePath(path));
    if (paths.empty()) {
        // Registered modules are looked up only when no path was given. Failing here ends the
        // command, whereas a failure on a single module below does not.
        try {
            paths = registeredModulePaths();
        } catch (const std::exception& error) {
            err << "station: " << printableMessage(error.what()) << "\n";
            return ExitFailure;
        }
        if (paths.empty()) {
            out << "no registered modules\n";
            return ExitOk;
        }
    }
    int result = ExitOk;
    bool first = true;
    for (const std::string& path : paths) {
        try {
            // The listing is read completely before anything is printed, so a module that throws
            // leaves neither half a listing nor a stray blank line.
            const ModuleListing listing = readModuleListing(path);
            if (!first) out << "\n";
            printListing(out, listing);
            first = false;
            // A module with missing registration is still listed, but the command reports failure.
            if (!listing.missingRegistration.empty()) result = ExitFailure;
        } catch (const std::exception& error) {
            err << "station: " << printableMessage(error.what()) << "\n";
            result = ExitFailure;
        }
    }
    return result;
}

}  // namespace

int runStation(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.command) {
        err << usageErrorText(parsed);
        return ExitUsage;
    }
    const CommandLine& line = *parsed.command;
    // Has to come before the dispatch, so that the command works on the folder given on the
    // command line.
    if (line.registryDir) kvo::win::setSetting("KVO_REGISTRY_DIR", *line.registryDir);
    switch (line.kind) {
    case CommandKind::Help:
        out << (line.helpFor ? commandUsageText(*line.helpFor) : usageText());
        return ExitOk;
    case CommandKind::Register:
    case CommandKind::Unregister:
        return registerModules(line, out, err);
    case CommandKind::Modules:
        return listModules(line, out, err);
    case CommandKind::Run:
        // The options are dereferenced unchecked here and below: parseCommandLine returns one of
        // these kinds only with its options filled.
        return runAcquisition(*line.run, out, err);
    case CommandKind::Discover:
        return runDiscovery(*line.discover, out, err);
    case CommandKind::Show:
        return runShow(*line.show, out, err);
    case CommandKind::Report:
        return runReport(*line.report, out, err);
    case CommandKind::Extension:
        return runExtension(*line.extension, out, err);
    }
    // Reached only by a kind outside the cases above.
    return ExitFailure;
}

}  // namespace kvo::station
