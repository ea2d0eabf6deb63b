// Options of `station run MODEL ...`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvo::station {

enum class RunTarget {
    Simulator,  // --sim: the bundled simulator on a loopback address of its own
    Demo,       // --demo: the module's demo mode, no instrument
    Tcp,        // --tcp HOST[:PORT]: an instrument on the network
    Serial,     // --serial DEVICE [--baud N]: an instrument on a serial line
};

struct RunOptions {
    std::string model;
    RunTarget target = RunTarget::Simulator;
    std::string host;                  // --tcp: dotted IPv4 address
    std::optional<std::uint16_t> port;  // --tcp: only where the module lets the port be set
    std::optional<std::string> configFile;
    std::optional<std::string> methodFile;
    double seconds = 10.0;
    // --signal: a fraction collector's detector signal (a chromatogram CSV),
    // which also sets its run's length; only for collector models, and
    // required for them.
    std::optional<std::string> signalFile;
    // --reports: the report script the bundled USB HID box plays in place
    // of its own signal; only with --sim for USB HID models.
    std::optional<std::string> reportsFile;
    std::optional<std::string> outDir;      // default ./run-<timestamp>
    std::optional<std::string> modulePath;  // default: the model's library beside the station
    // --sim-address: where the bundled simulator listens (a 127.x.y.z
    // address); default: the first free one of the station's own range.
    std::optional<std::string> simAddress;
    // --serial: the device path (/dev/ttyUSB0, a pseudo-terminal) and the
    // line's rate (default: the module's configured one).
    std::string serialDevice;
    std::optional<long> baud;
    bool quiet = false;    // errors only: no start line, progress or summary
    bool verbose = false;  // data notifications and the runtime's codes too
    bool force = false;    // an output folder with a run's outputs in it is overwritten
};

struct ParsedRunOptions {
    std::optional<RunOptions> options;
    std::string error;  // usage error when options is empty
};

// args: everything after "run".
ParsedRunOptions parseRunOptions(const std::vector<std::string>& args);

// The run's part of the usage text.
std::string runUsageText();
// `station run -h`: the run's usage, its exit codes and how to stop a run.
std::string runHelpText();

// Exit codes of `station run` beyond 0 (complete), 1 (failure) and 2 (usage).
enum RunExitCode : int {
    RunCompleteWithGaps = 3,  // outputs written; samples or spectra were lost on the way
    RunStoppedByUser = 4,     // SIGINT, SIGTERM or SIGHUP: the run ended early, outputs written
};

// Line rates a serial instrument can be given with --baud.
const std::vector<long>& serialBaudRates();

// A dotted IPv4 address as one 32-bit value, first octet in the most
// significant byte; nullopt for anything else.
std::optional<std::uint32_t> parseIpv4(const std::string& text);

}  // namespace kvo::station
