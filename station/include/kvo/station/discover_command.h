// `station discover MODEL [--broadcast ADDRESS]`: the module's LAN search,
// run from the station's command line, printing the instruments found.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kvo::station {

struct DiscoverOptions {
    std::string model;
    // Where the request goes (default 255.255.255.255); the platform
    // setting KVO_BROADCAST_IPV4 also redirects the default.
    std::optional<std::string> broadcast;
};

struct ParsedDiscoverOptions {
    std::optional<DiscoverOptions> options;
    std::string error;  // usage error when options is empty
};

// args: everything after "discover".
ParsedDiscoverOptions parseDiscoverOptions(const std::vector<std::string>& args);
std::string discoverUsageText();

// Searches and prints one row per instrument found. Sockets must be started.
// ExitOk when at least one was found, ExitFailure otherwise.
int runDiscovery(const DiscoverOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kvo::station
