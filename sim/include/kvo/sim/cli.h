// The instrument-sim command line, as a library so that tests run it
// in-process (the serial-pair and HID links only make sense there).
//
//   instrument-sim list
//   instrument-sim run <model> (--tcp 127.0.0.N:PORT | --pty | --serial-pair NAME)
//                  [--fault FAULTS] [--seconds N] [--verbose] [--set KEY=VALUE ...]
//   instrument-sim run nerio|rilohid --hid [--reports FILE] [--selftest] [--fault FAULTS] [--seconds N] ...
//   instrument-sim proxy --listen 127.0.0.N:PORT --upstream 127.0.0.M:PORT [--frames tavra|none]
//                  [--fault PROXY_FAULTS] [--seconds N] [--verbose]
//
// `run` prints one line naming the endpoint ("listening 127.0.0.5:10001",
// "pty /dev/pts/7", "serial-pair NAME", "hid 03EB:2013 PATH") and runs until
// stopped. A HID box lives in this process, where no other program can open
// it: `run` prints each report it sends ("<time_ms> <hex bytes>", a line of a
// report script), and with --selftest a host in this process opens the box
// through the HID calls, checks its identity and prints the reports it reads.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kvo/sim/endpoint.h"
#include "kvo/sim/fault_proxy.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/tcp_endpoint.h"

namespace kvo::sim {

struct RunOptions {
  enum class Link { Tcp, Pty, SerialPair, Hid };
  std::string model;
  Link link = Link::Tcp;
  HostPort tcp;
  std::string pairName;
  FaultPlan faults;
  std::optional<std::chrono::milliseconds> duration;  // --seconds
  bool verbose = false;                               // fault events to stderr
  std::vector<std::pair<std::string, std::string>> modelOptions;  // --set KEY=VALUE, in order
  bool selftest = false;                              // --selftest (HID boxes)
};

// Parses the arguments after "run". Throws std::invalid_argument.
RunOptions parseRunOptions(const std::vector<std::string>& args);

// Creates the model and its endpoint, with the fault plan set. Throws
// std::invalid_argument for an unknown model or link, std::system_error when
// the endpoint cannot be opened.
// A HID box hands each report it sends to `reports` when given.
std::unique_ptr<Endpoint> startEndpoint(const RunOptions& options,
                                        std::function<void(std::uint32_t timeMs, ByteView report)> reports = {});

std::string usage();

struct ProxyOptions {
  HostPort listen;
  HostPort upstream;
  std::string frames = "tavra";  // the splitter: tavra or none
  ProxyPlan plan;
  std::optional<std::chrono::milliseconds> duration;  // --seconds
  bool verbose = false;                               // fault events to stderr
};

// Parses the arguments after "proxy". Throws std::invalid_argument.
ProxyOptions parseProxyOptions(const std::vector<std::string>& args);

// Runs `proxy ...` (args without the program name and without "proxy"): prints
// the proxy's describe() line, calls `wait` with --seconds and stops when it
// returns. Exit status as runCommandLine.
int runProxyCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const std::function<void(std::optional<std::chrono::milliseconds>)>& wait);

// Runs a whole command line (args without the program name). `wait` is
// called once the endpoint is up and returns when it should stop; the
// program blocks there on signals and --seconds. Returns the exit status:
// 0 success, 1 run-time failure, 2 usage error.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::function<void(const RunOptions&, Endpoint&)>& wait);

}  // namespace kvo::sim
