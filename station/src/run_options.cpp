/*
 * Turns the arguments of the run command into checked options or a single usage message, and
 * builds the command's short usage and long help texts. parseRunOptions reads the arguments in one
 * pass through the small text readers, then holds the result against the chosen model's profile,
 * so options may stand in any order. The readers return an empty optional on bad text and leave
 * the wording to their caller. Paths, devices and addresses are judged as text only; nothing is
 * opened or reached here. The lists of collectors, HID boxes and serial models are gathered from
 * the profiles at each call, so messages and help follow that table.
 */
#include "kvo/station/run_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kvo/station/models.h"

namespace kvo::station {

namespace {

// A run longer than a day is a typing error, not an acquisition.
constexpr double kMaxSeconds = 86400.0;

// The failure half of the result: no options, only a message. Success is the reverse, options with
// an empty message, as the last line of parseRunOptions returns it.
ParsedRunOptions usageError(std::string message) { return {std::nullopt, std::move(message)}; }

// Reads a whole decimal number within low..high, both ends included. std::from_chars skips no
// blanks and takes no plus sign, so " 5" and "+5" are refused; a minus sign is read, and low
// decides whether the number may stand.
std::optional<long> parseInteger(const std::string& text, long low, long high) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // std::from_chars stops quietly at the first character it can't use: "80x" yields 80 without
    // an error, and only ptr != end catches the rest. A number too big for long comes back as an
    // error code.
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// Accepts fractions and exponents, so "0.5" and "1e3" (1000 seconds) both pass. The range is above
// 0 up to and including kMaxSeconds.
std::optional<double> parseSeconds(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // std::from_chars also reads "nan" and "inf". NaN compares false with everything, so the two
    // range tests alone would let it through; isfinite stops it.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0.0 ||
        value > kMaxSeconds)
        return std::nullopt;
    return value;
}

// Joins the names of the profiles that pass the test, in table order, as "A, B". With no match it
// gives "none", so a message never ends in empty brackets.
std::string namesOf(bool (*which)(const ModelProfile&)) {
    std::string text;
    for (const ModelProfile& profile : modelProfiles())
        if (which(profile)) text += (text.empty() ? "" : ", ") + profile.name;
    return text.empty() ? "none" : text;
}

std::string collectorNames() { return namesOf(takesSignal); }
std::string followerNames() { return namesOf(followsInputs); }
// Wraps the profile's flag in a function, because namesOf takes a plain function pointer and not a
// data member.
bool simOnHid(const ModelProfile& profile) { return profile.simOnHid; }
std::string hidBoxNames() { return namesOf(simOnHid); }

}  // namespace

std::optional<std::uint32_t> parseIpv4(const std::string& text) {
    std::uint32_t address = 0;
    std::size_t start = 0;
    for (int octet = 0; octet < 4; ++octet) {
        // The last part runs to the end of the text instead of to a dot. In "1.2.3.4.5" it is
        // therefore "4.5", which the digit test refuses. A missing dot earlier on, as in "1.2.3",
        // ends the parse at once.
        const std::size_t dot = octet < 3 ? text.find('.', start) : text.size();
        if (dot == std::string::npos) return std::nullopt;
        const std::string part = text.substr(start, dot - start);
        // Leading zeros read as octal elsewhere; refuse them rather than guess.
        // Digits only: the integer reader takes a sign ("-0").
        if (part.size() > 1 && part[0] == '0') return std::nullopt;
        if (part.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        // An empty part, as in "1..2.3" or after a closing dot, gets past the two tests above and
        // is refused here, as is a part over 255.
        const auto value = parseInteger(part, 0, 255);
        if (!value) return std::nullopt;
        address = (address << 8) | static_cast<std::uint32_t>(*value);
        start = dot + 1;
    }
    return address;
}

// Stops at the first error, so the user sees one message at a time. Repeating an option that
// carries a value keeps the last one, but a second target or a second model is refused.
ParsedRunOptions parseRunOptions(const std::vector<std::string>& args) {
    RunOptions options;
    bool targetGiven = false;
    bool modelGiven = false;
    // Remembers that the option was written at all; options.seconds alone could not tell a given
    // value from its default. Needed below, where a signal file rules out --seconds.
    bool secondsGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--name value" or "--name=value".
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        // Gives the text after "=" if there was one, otherwise takes the next argument and moves
        // the loop's index past it. Call it once per option, since a second call would swallow
        // another argument. The next argument is taken even with a leading dash, so "--seconds -5"
        // reaches the range check.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Lets one target option through per command line. Naming the same one twice, as in "--sim
        // --sim", is refused too.
        auto setTarget = [&](RunTarget target) -> bool {
            if (targetGiven) return false;
            targetGiven = true;
            options.target = target;
            return true;
        };

        const char* const kOneTarget = "choose one of --demo, --sim, --tcp and --serial";
        if (name == "--demo" || name == "--sim") {
            if (inlineValue) return usageError(name + " takes no value");
            if (!setTarget(name == "--demo" ? RunTarget::Demo : RunTarget::Simulator)) return usageError(kOneTarget);
        } else if (name == "--serial") {
            if (!setTarget(RunTarget::Serial)) return usageError(kOneTarget);
            const auto text = value();
            if (!text || text->empty()) return usageError("--serial needs a device path (e.g. /dev/ttyUSB0)");
            options.serialDevice = *text;
        } else if (name == "--baud") {
            const auto text = value();
            // 0 (no number) is no rate of the list.
            const long baud = text ? parseInteger(*text, 1, 100000000).value_or(0) : 0;
            const auto& rates = serialBaudRates();
            // A missing, unreadable or unlisted rate all end here with the same message. The list
            // in it is built from the rates compared against, so the two can't differ.
            if (std::find(rates.begin(), rates.end(), baud) == rates.end()) {
                std::string list;
                for (long rate : rates) list += (list.empty() ? "" : ", ") + std::to_string(rate);
                return usageError("--baud needs one of " + list);
            }
            options.baud = baud;
        } else if (name == "--tcp") {
            if (!setTarget(RunTarget::Tcp)) return usageError(kOneTarget);
            const auto text = value();
            if (!text || text->empty()) return usageError("--tcp needs the instrument's IPv4 address");
            const auto colon = text->find(':');
            options.host = text->substr(0, colon);
            if (!parseIpv4(options.host)) return usageError("--tcp: " + options.host + " is no IPv4 address");
            if (colon != std::string::npos) {
                const auto port = parseInteger(text->substr(colon + 1), 1, 65535);
                if (!port) return usageError("--tcp: bad port in " + *text);
                options.port = static_cast<std::uint16_t>(*port);
            }
        } else if (name == "--config" || name == "--method" || name == "--out" || name == "--module" ||
                   name == "--signal" || name == "--reports") {
            const auto text = value();
            if (!text || text->empty()) return usageError(name + " needs a path");
            if (name == "--config") options.configFile = *text;
            else if (name == "--signal") options.signalFile = *text;
            else if (name == "--reports") options.reportsFile = *text;
            else if (name == "--method") options.methodFile = *text;
            else if (name == "--out") options.outDir = *text;
            else options.modulePath = *text;
        } else if (name == "--seconds") {
            const auto text = value();
            const auto seconds = text ? parseSeconds(*text) : std::nullopt;
            if (!seconds) return usageError("--seconds needs a number of seconds above 0 (at most a day)");
            options.seconds = *seconds;
            secondsGiven = true;
        } else if (name == "--sim-address") {
            const auto text = value();
            const auto address = text ? parseIpv4(*text) : std::nullopt;
            if (!address || (*address >> 24) != 127)
                return usageError("--sim-address needs a loopback address 127.x.y.z");
            options.simAddress = *text;
        } else if (name == "--quiet" || name == "--verbose" || name == "--force") {
            if (inlineValue) return usageError(name + " takes no value");
            (name == "--quiet" ? options.quiet : name == "--verbose" ? options.verbose : options.force) = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Catches single-dash forms such as "-x" as well as unknown "--" names. A lone "-" or
            // an empty argument is not an option here and falls through to be read as the model.
            return usageError("unknown run option " + arg);
        } else if (!modelGiven) {
            options.model = arg;
            modelGiven = true;
        } else {
            return usageError("run takes one model, got " + options.model + " and " + arg);
        }
    }
    // From here on the checks compare options with each other and with the profile. They have to
    // wait for the end of the loop, since "--baud 9600 --serial DEVICE MODEL" names the rate
    // before its target and the model last.
    if (!modelGiven) return usageError("run needs a model (" + modelNames() + ")");
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) return usageError("unknown model " + options.model + " (known: " + modelNames() + ")");
    if (options.simAddress && options.target != RunTarget::Simulator)
        return usageError("--sim-address goes with --sim only");
    if (options.reportsFile && (!profile->simOnHid || options.target != RunTarget::Simulator))
        return usageError("--reports goes with --sim of a USB HID box only (" + hidBoxNames() + ")");
    if (options.baud && options.target != RunTarget::Serial) return usageError("--baud goes with --serial only");
    // An empty pipe node in the profile means the module lacks that kind of connection. The same
    // holds for the LAN test below.
    if (options.target == RunTarget::Serial && profile->serialPipeNode.empty())
        return usageError("the " + profile->name + " module has no serial connection");
    if (options.target == RunTarget::Tcp && profile->tcpPipeNode.empty())
        return usageError("the " + profile->name + " module has no LAN connection");
    if (options.quiet && options.verbose) return usageError("choose one of --quiet and --verbose");
    // Models that take a signal need --signal and refuse --seconds, because the file sets the
    // run's length; the other models refuse --signal.
    if (takesSignal(*profile)) {
        if (!options.signalFile)
            return usageError("the " + profile->name +
                              " module collects fractions of a detector signal: --signal FILE.csv names it");
        if (secondsGiven)
            return usageError("--seconds: the signal file sets the length of a " + profile->name + " run");
    } else if (options.signalFile) {
        return usageError("--signal goes with a fraction collector only (" + collectorNames() + ")");
    }
    // A port equal to the fixed one is accepted even where the port can't be set; only a different
    // port is an error.
    if (options.port && !profile->lanPortSettable && *options.port != profile->lanPort)
        return usageError("the " + profile->name + " module fixes the LAN port at " + std::to_string(profile->lanPort) +
                          "; --tcp takes the address only");
    return {options, {}};
}

// The list is built on the first call and lives to the end of the program, so the returned
// reference stays valid. Its order is the order shown in the --baud message.
const std::vector<long>& serialBaudRates() {
    static const std::vector<long> rates = {1200,  2400,  4800,   9600,   19200, 38400,
                                            57600, 115200, 230400, 460800, 921600};
    return rates;
}

namespace {

// Uses the same test as the --serial check in parseRunOptions, an empty serial pipe node, so the
// help names just the models that check lets through.
std::string serialModels() {
    std::string text;
    for (const ModelProfile& profile : modelProfiles())
        if (!profile.serialPipeNode.empty()) text += (text.empty() ? "" : ", ") + profile.name;
    return text.empty() ? "none" : text;
}

}  // namespace

// Collector, follower and model names are filled in at run time, but the signal box's name, the
// default of 10 seconds and the output file names are typed into the text and must be kept in step
// by hand.
std::string runUsageText() {
    return "  run MODEL [--sim | --demo | --tcp ADDRESS | --serial DEVICE [--baud N]]\n"
           "      [--config FILE.json] [--method FILE.json] [--seconds S | --signal FILE.csv]\n"
           "      [--out DIR] [--reports FILE]\n"
           "      [--force] [--quiet | --verbose] [--module PATH] [--sim-address 127.X.Y.Z]\n"
           "                       run an acquisition: configure the instrument, send\n"
           "                       the method, run S seconds (default 10) and write\n"
           "                       chromatogram.csv, spectra.csv, events.log and\n"
           "                       chromatogram.png into DIR (default ./run-<timestamp>).\n"
           "                       A fraction collector (" + collectorNames() + ") is fed the\n"
           "                       signal of FILE.csv at its times and writes\n"
           "                       fractions.csv and events.log. A collector that follows\n"
           "                       its own run (" + followerNames() + ") writes events.csv,\n"
           "                       signal.csv and events.log for S seconds.\n"
           "                       A signal box (rilohid) writes signals.csv, events.csv\n"
           "                       (its input edges) and events.log.\n"
           "                       Models: " +
           modelNames() + "\n";
}

// The one-day limit repeats kMaxSeconds in words, as does the --seconds error message; change all
// three together. The name lists are inserted in mid-line, so those lines grow with the profile
// table and are not wrapped again.
std::string runHelpText() {
    return "usage: station run MODEL [OPTIONS]\n"
           "\n"
           "Runs one acquisition: loads the model's module, configures the instrument,\n"
           "sends the method, runs the run and writes its outputs while the data arrive.\n"
           "Models: " + modelNames() + "\n"
           "\n"
           "instrument (one of):\n"
           "  --sim                the bundled simulator on a loopback address of its own\n"
           "                       (default); --sim-address 127.X.Y.Z places it\n"
           "  --demo               the module's demo mode: no instrument, no socket\n"
           "  --tcp ADDRESS        the instrument's IPv4 address (the module fixes the port)\n"
           "  --serial DEVICE      an instrument on a serial line, e.g. /dev/ttyUSB0\n"
           "                       (modules with a serial connection: " + serialModels() + ")\n"
           "  --baud N             the serial line's rate (default: the configuration's)\n"
           "\n"
           "run:\n"
           "  --config FILE.json   the user configuration (examples/MODEL/config.json)\n"
           "  --method FILE.json   the method, checked by the module first\n"
           "                       (examples/MODEL/method.json)\n"
           "  --seconds S          run length (default 10, at most a day)\n"
           "  --signal FILE.csv    a fraction collector's detector signal (required for\n"
           "                       " + collectorNames() + "): time_min and one column per signal, as\n"
           "                       chromatogram.csv; replayed at its own times, it sets the\n"
           "                       run's length; the method's signal names pick the columns\n"
           "  --reports FILE       with --sim of a USB HID box (" + hidBoxNames() + "): the box plays\n"
           "                       the report script FILE (<time_ms> <hex bytes> per line,\n"
           "                       unplug/replug) in place of its own signal\n"
           "  --module PATH        another build of the module\n"
           "\n"
           "outputs:\n"
           "  --out DIR            output folder, made or checked before the instrument is\n"
           "                       reached (default ./run-<timestamp>, made once the\n"
           "                       instrument answered)\n"
           "  --force              replace the outputs of an earlier run in DIR (never\n"
           "                       those of a run still writing there)\n"
           "  --quiet              print errors only (and what of the method runs\n"
           "                       other than written)\n"
           "  --verbose            also log data notifications in events.log and print\n"
           "                       the runtime's messages with their codes\n"
           "\n"
           "Rows are written to the CSV files as they arrive. Ctrl-C (SIGINT), SIGTERM or\n"
           "a hang-up (SIGHUP) ends the run early as a run end does: the instrument is\n"
           "told, everything acquired is written, and the exit code is 4. A second\n"
           "Ctrl-C gives up what the run still waits for (a collector's commands still\n"
           "due) and writes the files all the same; a third stops at once. A signal\n"
           "ignored when the station started (nohup) stays ignored.\n"
           "\n"
           "exit codes: 0 run complete, 3 complete with gaps (samples or spectra lost, a\n"
           "lost link or input box, an instrument error; see events.log),\n"
           "4 stopped by the user (outputs written), 1 failure, 2 usage error\n";
}

}  // namespace kvo::station
