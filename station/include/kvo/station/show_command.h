// `station show MODEL WINDOW`: one of the module's windows as the data
// station shows it, refreshed from the instrument and written as a PNG.
//
//   monitor  the subdevice's monitor control, connected to the device
//   method   the method property control with the subdevice's current method
//   config   the configuration dialog (the subdevice object's Config entry)
//   info     the device information dialog, opened from the monitor panel
//   log      the device log dialog, opened from the monitor panel
//   about    the module's about box
//
// Modal dialogs are photographed while they are up and then cancelled.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kvo/station/show_session.h"

namespace kvo::station {

enum class ShowWindow { Monitor, Method, Config, Info, Log, Scan, Purge, About };

struct ShowOptions {
    std::string model;
    ShowWindow window = ShowWindow::Monitor;
    std::string subdevice = "detector";  // a class's short name
    InstrumentOptions instrument;
    std::optional<std::string> out;  // default ./MODEL-WINDOW[-SUBDEVICE].png
    // How long the window is left to take the instrument's refreshes.
    std::chrono::milliseconds settle{1000};
    // Takes an output folder that is someone else's or open to others.
    bool force = false;
};

struct ParsedShowOptions {
    std::optional<ShowOptions> options;
    std::string error;  // usage error when options is empty
};

// args: everything after "show".
ParsedShowOptions parseShowOptions(const std::vector<std::string>& args);
std::string showUsageText();
const char* showWindowName(ShowWindow window);
// The PNG written when --out is not given.
std::string defaultShowFile(const ShowOptions& options);

// Exit codes: 0 written, 1 failure, 2 the window is not available in this
// module (the message says so).
int runShow(const ShowOptions& options, std::ostream& out, std::ostream& err);

// Index of the class with the short name in the profile; nullopt if none.
std::optional<std::size_t> findSubdeviceClass(const ModelProfile& profile, const std::string& shortName);
std::string subdeviceNames(const ModelProfile& profile);

}  // namespace kvo::station
