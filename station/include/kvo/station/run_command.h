// `station run MODEL`: one acquisition from start to files.
//
// The station drives the module as the data station does, only through the
// module's exported entry points and COM interfaces: it registers the
// module, creates one subdevice object per subdevice class, connects its
// event sinks, attaches device 1, applies the user configuration, checks and
// sends the method, runs the run-control codes, reads data after each data
// event and writes the chromatogram, the spectra and the event journal as
// they arrive (RunRecorder), and a plot at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kvo/station/models.h"
#include "kvo/station/run_options.h"

namespace kvo::sim {
class Endpoint;
}

namespace kvo::station {

// Exit codes: 0 the run completed, 3 it completed with gaps, 4 the user
// stopped it (SIGINT/SIGTERM/SIGHUP; outputs written), 1 it failed.
int runAcquisition(const RunOptions& options, std::ostream& out, std::ostream& err);

// The model's module library as installed beside the station program
// (<prefix>/bin/station -> <prefix>/lib/<file>).
std::string defaultModulePath(const ModelProfile& profile);

// The bundled simulator of a model, in this process, on `address` (or, with
// none given, on the first free address of the station's own loopback range
// 127.0.0.200-254, starting at a place that depends on the process id so
// that parallel runs rarely probe the same addresses). Throws
// std::runtime_error when no address could be bound, or naming a setting
// the simulator refused. `settings` are the model's own (KEY, VALUE) options,
// applied before it listens. A model reached only over a serial line
// (simOnSerialLine) gets its simulator on an in-process serial pair instead,
// mapped to a free COM port (KVO_COM<n> = "pair:<name>") for as long as the
// simulator lives; a USB HID box (simOnHid) on a virtual HID device of this
// process, which the module finds by its ids and serial number.
using SimulatorSettings = std::vector<std::pair<std::string, std::string>>;
struct BundledSimulator {
    std::unique_ptr<kvo::sim::Endpoint> endpoint;
    std::string address;  // the loopback address it listens on (LAN)
    int comPort = 0;      // the COM port its serial pair is mapped to (serial line); 0 none
    std::wstring hidSerial;  // the serial number of its USB HID box; empty: none
    BundledSimulator();
    BundledSimulator(BundledSimulator&&) noexcept;
    BundledSimulator& operator=(BundledSimulator&&) noexcept;
    ~BundledSimulator();
};
BundledSimulator startBundledSimulator(const ModelProfile& profile, const std::optional<std::string>& address,
                                       const SimulatorSettings& settings = {});

// The default output folder name: "run-YYYYMMDD-HHMMSS" in local time.
std::string defaultRunFolderName();

}  // namespace kvo::station
