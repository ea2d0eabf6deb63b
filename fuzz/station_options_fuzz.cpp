// The station's command line is typed by people and written by scripts that
// pass on names and paths from elsewhere: every parser takes any argument
// vector and answers either options or a usage error, never both or
// neither, and the options it answers keep the rules the commands rely on
// (a run of at most a day, a TCP target with an IPv4 address, an address
// that reads back as the text it came from).
//
// Input: the arguments, separated by NUL bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kvo/station/cli.h"
#include "kvo/station/discover_command.h"
#include "kvo/station/report_command.h"
#include "kvo/station/run_options.h"
#include "kvo/station/show_command.h"

namespace {

using namespace kvo::station;

template <class Parsed>
void checkEither(const Parsed& parsed) {
    if (parsed.options.has_value() == !parsed.error.empty()) __builtin_trap();
}

std::string dotted(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 0xFF) + "." + std::to_string(a >> 8 & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }

    for (const std::string& arg : args)
        if (const auto address = parseIpv4(arg); address && dotted(*address) != arg) __builtin_trap();

    const ParsedRunOptions run = parseRunOptions(args);
    checkEither(run);
    if (run.options) {
        const RunOptions& o = *run.options;
        if (o.model.empty() || !std::isfinite(o.seconds) || o.seconds <= 0 || o.seconds > 86400) __builtin_trap();
        if (o.target == RunTarget::Tcp && !parseIpv4(o.host)) __builtin_trap();
    }
    checkEither(parseDiscoverOptions(args));
    checkEither(parseShowOptions(args));
    checkEither(parseReportOptions(args));

    const ParsedCommandLine line = parseCommandLine(args);
    if (line.command.has_value() == !line.error.empty()) __builtin_trap();
    return 0;
}
