/*
 * Turns command-line arguments into option structs, starts a simulated instrument or a fault proxy
 * from them, and keeps it running until the caller's wait function returns. runCommandLine goes
 * through parseRunOptions and startEndpoint, prints the endpoint's description, then either waits
 * or runs the self-test, and stops the endpoint; runProxyCommandLine takes the same path with a
 * FaultProxy. The parsers report bad input by throwing std::invalid_argument, which ends as exit
 * status 2, while other start-up exceptions end as 1. Output can come from the endpoint's thread
 * as well, so log and report lines pass through mutex-guarded writers.
 */
#include "kvo/sim/cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <thread>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "kvo/sim/framing.h"
#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/model_registry.h"
#include "kvo/sim/pty_endpoint.h"
#if KVO_SIM_HAVE_SERIAL_PAIR
#include "kvo/sim/serial_pair_endpoint.h"
#endif
#if KVO_SIM_HAVE_HID
#include "kvo/sim/hid_endpoint.h"
#include "kvo/sim/hid_host.h"
#include "kvo/win/error.h"
#endif

namespace kvo::sim {

// Goes to `out` with status 0 when help is asked for, and to `err` with status 2 after a parse
// error.
std::string usage() {
  return "usage: instrument-sim list\n"
         "       instrument-sim run <model> (--tcp 127.0.0.N:PORT | --pty | --serial-pair NAME | --hid)\n"
         "                      [--fault FAULTS] [--seconds N] [--verbose] [--set KEY=VALUE ...]\n"
         "                      [--reports FILE] [--selftest]   (--hid only: nerio, rilohid)\n"
         "FAULTS is a comma-separated list of: drop-after=FRAMES, drop-after-bytes=N, delay=MS,\n"
         "garbage=N, bad-crc, bad-seq, truncate, error, skip=FRAMES, times=FRAMES, seed=N\n"
         "--set passes a setting to the model (see sim/README.md for each model's keys)\n"
         "       instrument-sim proxy --listen 127.0.0.N:PORT --upstream 127.0.0.M:PORT [--frames tavra|ulvo|none]\n"
         "                      [--fault PROXY_FAULTS] [--seconds N] [--verbose]\n"
         "PROXY_FAULTS is a comma-separated list of: at=MS, stall=MS, black-hole[=MS], truncate,\n"
         "drop-every=FRAMES, drop-every-ms=MS, kill-upstream\n";
}

namespace {

// Help asked anywhere (`run MODEL -h` as much as `-h`) is an answer, not a usage error.
bool asksForHelp(const std::vector<std::string>& args) {
  // Looks at every argument, so `-h` counts even where an option would have taken it as its value,
  // as in `--reports -h`.
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

// Whole lines to `err` from the endpoint's or the proxy's thread.
std::function<void(const std::string&)> lineWriter(std::ostream& err) {
  // std::function must be copyable and a mutex is not, so the copies of the returned function
  // share one through a pointer. `err` is held by reference and must outlive them all.
  auto lock = std::make_shared<std::mutex>();
  return [&err, lock](const std::string& line) {
    std::lock_guard guard(*lock);
    err << "instrument-sim: " << line << '\n';
    err.flush();
  };
}

// The value after the option at `i`, moving `i` onto it.
const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& flag) {
  // Whatever follows is taken as the value, even if it starts with a dash: `--fault --verbose`
  // reads "--verbose" as the fault list. The result refers into `args`, so it lives as long as
  // they do.
  if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
  return args[++i];
}

// Accepts fractions and rounds to whole milliseconds: "1.5" gives 1500 and "0.0004" gives 0.
std::chrono::milliseconds parseSeconds(const std::string& text) {
  double seconds = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The end pointer must reach the end of the text, which refuses "5s". Writing !(seconds >= 0)
  // rather than seconds < 0 also refuses NaN, and the upper bound refuses infinity and keeps the
  // product below well inside a long long.
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !(seconds >= 0) || seconds > 1e7)
    throw std::invalid_argument("--seconds needs a non-negative number, got '" + text + "'");
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

// Report lines from the endpoint's thread, held back until the endpoint's
// own line is out.
class ReportPrinter {
 public:
  explicit ReportPrinter(std::ostream& out) : state_(std::make_shared<State>(out)) {}
  std::function<void(std::uint32_t, ByteView)> sink() const {
    // The lambda holds its own share of the state, so it stays usable after the printer itself is
    // destroyed.
    return [state = state_](std::uint32_t timeMs, ByteView report) {
      std::lock_guard lock(state->mutex);
      std::string line = formatScriptLine(timeMs, report);
      // Reports can arrive as soon as the endpoint runs, before its description is printed; they
      // wait here in order of arrival.
      if (!state->open) {
        state->early.push_back(std::move(line));
        return;
      }
      state->out << line << '\n';
      state->out.flush();
    };
  }
  // Sets the flag and prints the held lines under one lock, so a report arriving meanwhile cannot
  // overtake the older ones. Call it after the endpoint's description is out.
  void open() const {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    for (const auto& line : state_->early) state_->out << line << '\n';
    state_->early.clear();
    state_->out.flush();
  }

 private:
  struct State {
    explicit State(std::ostream& o) : out(o) {}
    std::mutex mutex;
    std::ostream& out;
    bool open = false;
    std::vector<std::string> early;
  };
  // Shared with every function sink() hands out.
  std::shared_ptr<State> state_;
};

#if KVO_SIM_HAVE_HID
// A host in this process finds the box by its ids and product string, checks
// what it reads of its identity and reads its reports for the run (1 s
// unless --seconds), reopening it after an unplug. Prints each report read as
// a script line, the rest as comments. 0 when the box was found as it says
// it is and sent at least one report.
int runSelftest(Endpoint& endpoint, const RunOptions& options, std::ostream& out) {
  using namespace std::chrono;
  // Only a HID endpoint has a device path to look for; with another kind the test fails at once.
  auto* hid = dynamic_cast<HidEndpoint*>(&endpoint);
  if (!hid) return 1;
  const std::wstring path = hid->device().devicePath();
  hidbox::Options box;
  // Takes a copy of the settings through withModel, so the comparisons below need no further
  // access to the model.
  endpoint.withModel([&](Model& model, Session&) { box = static_cast<HidBoxModel&>(model).options(); });
  const auto start = Clock::now();
  // Counted from before the first look-up, so finding and opening the device use up part of the
  // run time.
  const auto end = start + options.duration.value_or(milliseconds(1000));
  auto ms = [&] { return static_cast<std::uint32_t>(duration_cast<milliseconds>(Clock::now() - start).count()); };
  // Searches by ids and product string as a host would, then asks for this endpoint's own path
  // among the results, so a second box with the same ids does not pass for this one.
  auto present = [&] {
    const std::wstring product(box.product.begin(), box.product.end());
    const auto paths = findHidDevices(box.vendorId, box.productId, product);
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  };
  if (!present()) {
    out << "# selftest: no HID device " << hexByte(box.vendorId >> 8) << hexByte(box.vendorId & 0xFF) << ":"
        << hexByte(box.productId >> 8) << hexByte(box.productId & 0xFF) << " \"" << box.product << "\" found\n";
    return 1;
  }
  auto host = std::make_unique<HidHost>(path);
  const auto id = host->identity();
  if (!id) {
    out << "# selftest: the box's strings, attributes or capabilities cannot be read\n";
    return 1;
  }
  // A mismatch does not end the test: reports are still read and printed, and only the final
  // status shows it.
  const bool same = id->serial == std::wstring(box.serial.begin(), box.serial.end()) && id->version == box.version &&
                    id->inputLength == box.reportLength;
  // The major part of the version prints in hex; std::dec then restores the stream, or a length of
  // 16 would appear as 10.
  out << "# selftest: serial \"" << box.serial << "\", version " << std::hex << (id->version >> 8) << "."
      << hexByte(id->version & 0xFF) << std::dec << ", input reports of " << id->inputLength << " bytes"
      << (id->inputLength < hidbox::kReportLength ? " (short of the 9 a host needs)" : "") << "\n";
  std::uint64_t reports = 0, wellFormed = 0;
  while (Clock::now() < end) {
    // No host means the device was unplugged. Look for it every 50 ms and reopen it once the same
    // path is back; the time spent away still counts towards `end`.
    if (!host) {
      std::this_thread::sleep_for(milliseconds(50));
      if (present()) {
        host = std::make_unique<HidHost>(path);
        out << "# " << ms() << " ms: plugged in again\n";
      }
      continue;
    }
    // Reset on each pass, so an unplug seen earlier cannot be mistaken for the outcome of this
    // read. A read with no report and any other error is simply tried again.
    unsigned error = 0;
    if (const auto report = host->read(100, &error)) {
      ++reports;
      // The length is tested first because the two bytes are indexed after it. This count feeds
      // only the summary line, not the exit status.
      if (report->size() >= hidbox::kReportLength && (*report)[0] == 0 && (*report)[1] == hidbox::kReportKind)
        ++wellFormed;
      out << formatScriptLine(ms(), *report) << '\n';
    } else if (error == ERROR_DEVICE_NOT_CONNECTED) {
      out << "# " << ms() << " ms: unplugged\n";
      host.reset();
    }
  }
  out << "# selftest: " << reports << " reports read, " << wellFormed << " of them id 0, kind 3, 9 bytes or more\n";
  out.flush();
  return same && reports > 0 ? 0 : 1;
}
#endif

}  // namespace

// Options may come in any order, and the first bare word is the model name. Checks that involve
// several options wait until the loop has seen all of them.
RunOptions parseRunOptions(const std::vector<std::string>& args) {
  RunOptions options;
  int links = 0;
  std::size_t i = 0;
  auto value = [&](const std::string& flag) -> const std::string& { return optionValue(args, i, flag); };
  for (; i < args.size(); ++i) {
    // Bound before value() moves `i` onto the option's value, so `arg` still names the option; the
    // loop's own increment then steps past the value.
    const std::string& arg = args[i];
    if (arg == "--tcp") {
      options.link = RunOptions::Link::Tcp;
      options.tcp = parseHostPort(value(arg));
      ++links;
    } else if (arg == "--pty") {
      options.link = RunOptions::Link::Pty;
      ++links;
    } else if (arg == "--serial-pair") {
      options.link = RunOptions::Link::SerialPair;
      options.pairName = value(arg);
      if (options.pairName.empty()) throw std::invalid_argument("--serial-pair needs a name");
      ++links;
    } else if (arg == "--hid") {
      options.link = RunOptions::Link::Hid;
      ++links;
    } else if (arg == "--reports") {
      // Shorthand for `--set reports=FILE`: both add to the same list, which is applied in
      // command-line order.
      options.modelOptions.emplace_back("reports", value(arg));
    } else if (arg == "--selftest") {
      options.selftest = true;
    } else if (arg == "--fault") {
      // Parsed on its own first, so a bad item throws before the merge. The merge goes through
      // text: the plan so far, a comma, then the new one.
      const FaultPlan more = parseFaultPlan(value(arg));
      // Several --fault options add up; later items win.
      options.faults = parseFaultPlan(formatFaultPlan(options.faults) + "," + formatFaultPlan(more));
    } else if (arg == "--seconds") {
      options.duration = parseSeconds(value(arg));
    } else if (arg == "--set") {
      const std::string& item = value(arg);
      // Splits at the first '=', so `a=b=c` sets a to "b=c". An empty value is allowed, an empty
      // key is not.
      const auto eq = item.find('=');
      if (eq == std::string::npos || eq == 0) throw std::invalid_argument("--set needs KEY=VALUE, got '" + item + "'");
      options.modelOptions.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (!arg.empty() && arg[0] == '-') {
      throw std::invalid_argument("unknown option '" + arg + "'");
    } else if (options.model.empty()) {
      options.model = arg;
    } else {
      throw std::invalid_argument("unexpected argument '" + arg + "'");
    }
  }
  if (options.model.empty()) throw std::invalid_argument("run needs a model name");
  // Zero is refused as well as two or more: there is no default link.
  if (links != 1) throw std::invalid_argument("run needs exactly one of --tcp, --pty, --serial-pair, --hid");
  if (options.selftest && options.link != RunOptions::Link::Hid)
    throw std::invalid_argument("--selftest goes with --hid");
  return options;
}

// Takes no bare words, so the caller must pass only what follows the word `proxy`.
ProxyOptions parseProxyOptions(const std::vector<std::string>& args) {
  ProxyOptions options;
  // Flags record that each address was given, so a default left in the struct cannot stand in for
  // a missing option.
  bool haveListen = false, haveUpstream = false;
  std::size_t i = 0;
  auto value = [&](const std::string& flag) -> const std::string& { return optionValue(args, i, flag); };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--listen") {
      options.listen = parseHostPort(value(arg));
      haveListen = true;
    } else if (arg == "--upstream") {
      options.upstream = parseHostPort(value(arg));
      haveUpstream = true;
    } else if (arg == "--frames") {
      options.frames = value(arg);
      if (options.frames != "tavra" && options.frames != "ulvo" && options.frames != "none")
        throw std::invalid_argument("--frames takes tavra, ulvo or none, got '" + options.frames + "'");
    } else if (arg == "--fault") {
      // Unlike `--fault` of the run command, a repeated one replaces the earlier plan instead of
      // adding to it.
      options.plan = parseProxyPlan(value(arg));
    } else if (arg == "--seconds") {
      options.duration = parseSeconds(value(arg));
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      throw std::invalid_argument("unexpected argument '" + arg + "'");
    }
  }
  if (!haveListen || !haveUpstream) throw std::invalid_argument("proxy needs --listen and --upstream");
  return options;
}

int runProxyCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const std::function<void(std::optional<std::chrono::milliseconds>)>& wait) {
  if (asksForHelp(args)) {
    out << usage();
    return 0;
  }
  ProxyOptions options;
  std::unique_ptr<FaultProxy> proxy;
  // Covers the proxy's construction as well as the parsing. std::invalid_argument is itself a
  // std::exception, so its handler has to come first to add the usage text and return 2.
  try {
    options = parseProxyOptions(args);
    proxy = std::make_unique<FaultProxy>(options.listen, options.upstream,
                                         options.frames == "tavra"  ? tavraFrameSplitter()
                                         : options.frames == "ulvo" ? ulvoFrameSplitter()
                                                                    : FrameSplitter{});
  } catch (const std::invalid_argument& e) {
    err << "instrument-sim: " << e.what() << '\n' << usage();
    return 2;
  } catch (const std::exception& e) {
    err << "instrument-sim: " << e.what() << '\n';
    return 1;
  }
  // The sink goes in before the plan is set, so it is already there when the plan takes effect.
  if (options.verbose) {
    proxy->setLogSink([line = lineWriter(err)](const std::string& event) { line("proxy: " + event); });
  }
  proxy->set(options.plan);
  out << proxy->describe() << '\n';
  out.flush();
  // Receives an empty optional when `--seconds` was not given; how long to wait is then up to the
  // caller.
  wait(options.duration);
  proxy->stop();
  return 0;
}

// Bad settings and unsuitable links throw std::invalid_argument. `reports` matters only for a HID
// box and may be empty.
std::unique_ptr<Endpoint> startEndpoint(const RunOptions& options,
                                        std::function<void(std::uint32_t, ByteView)> reports) {
  auto model = ModelRegistry::instance().create(options.model);
  if (!model) throw std::invalid_argument("unknown model '" + options.model + "' (see instrument-sim list)");
  // Settings are applied while the model is still held here, before an endpoint takes it over.
  for (const auto& [key, value] : options.modelOptions) model->setOption(key, value);
  // A plain pointer into the model, used only until the model is moved into its endpoint below;
  // the observer therefore has to be set before the switch.
  auto* box = dynamic_cast<HidBoxModel*>(model.get());
  if (box && options.link != RunOptions::Link::Hid)
    throw std::invalid_argument(options.model + " is a USB HID box: run it with --hid");
  if (box && reports) box->setReportObserver(std::move(reports));
  std::unique_ptr<Endpoint> endpoint;
  // A link that was not compiled in still parses, and is refused here with a message.
  switch (options.link) {
    case RunOptions::Link::Hid:
#if KVO_SIM_HAVE_HID
      endpoint = startHidBox(std::move(model));
      break;
#else
      throw std::invalid_argument("virtual HID devices are not available in this build");
#endif
    case RunOptions::Link::Tcp:
      endpoint = std::make_unique<TcpEndpoint>(std::move(model), options.tcp.host, options.tcp.port);
      break;
    case RunOptions::Link::Pty:
      endpoint = std::make_unique<PtyEndpoint>(std::move(model));
      break;
    case RunOptions::Link::SerialPair:
#if KVO_SIM_HAVE_SERIAL_PAIR
      endpoint = std::make_unique<SerialPairEndpoint>(std::move(model), options.pairName);
      break;
#else
      throw std::invalid_argument("the in-process serial pair is not available in this build");
#endif
  }
  // The fault plan belongs to the endpoint, so it can be set only once that exists.
  endpoint->faults().set(options.faults);
  return endpoint;
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::function<void(const RunOptions&, Endpoint&)>& wait) {
  if (args.empty()) {
    err << usage();
    return 2;
  }
  // Tested before the command is looked at, so `run MODEL -h` prints the help without parsing the
  // rest.
  if (args[0] == "help" || asksForHelp(args)) {
    out << usage();
    return 0;
  }
  if (args[0] == "list") {
    if (args.size() != 1) {
      err << usage();
      return 2;
    }
    for (const auto& info : ModelRegistry::instance().list()) out << info.name << '\t' << info.description << '\n';
    out.flush();
    return 0;
  }
  if (args[0] != "run") {
    err << "instrument-sim: unknown command '" << args[0] << "'\n" << usage();
    return 2;
  }
  RunOptions options;
  try {
    // Passes a copy without the word `run`, which would otherwise be taken as the model name.
    options = parseRunOptions({args.begin() + 1, args.end()});
  } catch (const std::invalid_argument& e) {
    err << "instrument-sim: " << e.what() << '\n' << usage();
    return 2;
  }
  std::unique_ptr<Endpoint> endpoint;
  ReportPrinter printer(out);
  // The self-test prints the reports it reads as a host, so printing them from the model too would
  // show them twice.
  const bool printReports = options.link == RunOptions::Link::Hid && !options.selftest;
  try {
    // A null function leaves the box without a report observer.
    endpoint = startEndpoint(options, printReports ? printer.sink() : nullptr);
  } catch (const std::invalid_argument& e) {
    // The command line itself parsed, so the message comes without the usage text.
    err << "instrument-sim: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << "instrument-sim: " << e.what() << '\n';
    return 1;
  }
  if (options.verbose) {
    endpoint->faults().setLogSink([line = lineWriter(err)](const FaultEvent& event) {
      line(std::string(faultKindName(event.kind)) + ": " + event.detail);
    });
  }
  // Must precede printer.open(), which lets the held reports follow this line.
  out << endpoint->describe() << '\n';
  out.flush();
  int status = 0;
  if (options.selftest) {
#if KVO_SIM_HAVE_HID
    status = runSelftest(*endpoint, options, out);
#endif
  } else {
    printer.open();
    wait(options, *endpoint);
  }
  // Stopping comes before the log sink is removed, so faults that occur up to the stop can still
  // be logged.
  endpoint->stop();
  endpoint->faults().setLogSink(nullptr);
  return status;
}

}  // namespace kvo::sim
