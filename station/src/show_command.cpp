/*
 * Parses the words of a `show` command and writes one of the module's windows as a PNG. One table
 * pairs each window's name with its enumerator, and the parser, the help text and the default file
 * name all read from it. Parsing yields either filled options or an error message; runShow then
 * looks up the model and subdevice again, opens a session and picks how the window is opened.
 * Hosted panels are photographed directly, while dialogs are photographed through a callback
 * handed to the call that opens them.
 */
#include "kvo/station/show_command.h"

#include <charconv>

#include "kvo/station/commands.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/show_windows.h"
#include "kvo/user/drive.h"

namespace kvo::station {

namespace {

// The error text for --settle spells this limit out as 60000, so the two must change together.
constexpr long kMaxSettleMs = 60000;

struct WindowName {
    const char* name;
    ShowWindow window;
};
// A new window needs a row here to be accepted and listed, and a case in runShow's switch to be
// opened. The help lists the names in this order.
constexpr WindowName kWindows[] = {
    {"monitor", ShowWindow::Monitor}, {"method", ShowWindow::Method}, {"config", ShowWindow::Config},
    {"info", ShowWindow::Info},       {"log", ShowWindow::Log},       {"scan", ShowWindow::Scan},
    {"purge", ShowWindow::Purge},     {"about", ShowWindow::About},
};

// Absent options mark the failure; a successful parse returns options with an empty message
// instead.
ParsedShowOptions usageError(std::string message) { return {std::nullopt, std::move(message)}; }

std::string windowNames() {
    std::string names;
    for (const WindowName& w : kWindows) names += std::string(names.empty() ? "" : ", ") + w.name;
    return names;
}

}  // namespace

// Falls back to "?" for a value without a row in the table, so the result is never null.
const char* showWindowName(ShowWindow window) {
    for (const WindowName& w : kWindows)
        if (w.window == window) return w.name;
    return "?";
}

// The match is exact, case included. The index is the position in the profile's list, which
// runShow passes on to the session and to the hosted control.
std::optional<std::size_t> findSubdeviceClass(const ModelProfile& profile, const std::string& shortName) {
    for (std::size_t i = 0; i < profile.subdevices.size(); ++i)
        if (profile.subdevices[i].shortName == shortName) return i;
    return std::nullopt;
}

std::string subdeviceNames(const ModelProfile& profile) {
    std::string names;
    for (const SubdeviceClass& cls : profile.subdevices) names += (names.empty() ? "" : ", ") + cls.shortName;
    return names;
}

std::string defaultShowFile(const ShowOptions& options) {
    std::string name = options.model + "-" + showWindowName(options.window);
    // The model's first subdevice is the one shown without --subdevice.
    const ModelProfile* profile = findModelProfile(options.model);
    // A model without a profile also gets the suffix, as there is no first subdevice to compare
    // with. A known profile must list at least one subdevice, because front() is taken unchecked.
    if (!profile || options.subdevice != profile->subdevices.front().shortName) name += "-" + options.subdevice;
    return name + ".png";
}

ParsedShowOptions parseShowOptions(const std::vector<std::string>& args) {
    ShowOptions options;
    std::vector<std::string> names;
    for (const WindowName& w : kWindows) names.push_back(w.name);
    CommandWords words;
    // The callback handles the options that belong to `show` alone. It answers an empty string for
    // an option it took, no value for a word that is not its own, and a message for a bad one.
    const std::string error = parseCommandWords(
        args, "show", "window", names, words, [&](const std::vector<std::string>& all, std::size_t& i) {
            if (all[i] == "--force") {
                options.force = true;
                return std::optional<std::string>("");
            }
            if (optionName(all[i]) != "--settle") return std::optional<std::string>();
            const auto text = optionValue(all, i);
            // Starting from -1 lets one range check catch every failure: a missing value, a number
            // too large for long, and trailing text. For "250ms" the conversion stops at the "m",
            // short of the end, so ms is put back to -1 and refused. 0 is accepted.
            long ms = -1;
            if (text) {
                const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
                if (ec != std::errc() || ptr != text->data() + text->size()) ms = -1;
            }
            if (ms < 0 || ms > kMaxSettleMs) return std::optional<std::string>("--settle needs milliseconds from 0 to 60000");
            options.settle = std::chrono::milliseconds(ms);
            return std::optional<std::string>("");
        });
    if (!error.empty()) return usageError(error);
    // The parser was given the names of this same table, so an accepted word finds its row here.
    for (const WindowName& w : kWindows)
        if (words.what == w.name) options.window = w.window;
    // The device dialogs open from the Detector's monitor panel, the about box from the module.
    const bool perDevice = options.window == ShowWindow::Info || options.window == ShowWindow::Log ||
                           options.window == ShowWindow::Scan || options.window == ShowWindow::Purge ||
                           options.window == ShowWindow::About;
    // These windows are opened without the subdevice's index, so a given --subdevice would have no
    // effect; it is refused rather than ignored.
    if (words.subdeviceGiven && perDevice) return usageError("--subdevice goes with monitor, method and config only");
    options.model = words.model;
    options.subdevice = words.subdevice;
    options.out = words.out;
    options.instrument = words.instrument;
    return {options, {}};
}

std::string showUsageText() {
    return "  show MODEL WINDOW [--subdevice NAME] [--out FILE.png] [--settle MS]\n"
           "      [--force] [instrument options]\n"
           "                       open one of the module's windows as the station\n"
           "                       does, let it refresh from the instrument for MS\n"
           "                       milliseconds (default 1000) and write it as a PNG\n"
           "                       (default ./MODEL-WINDOW.png, e.g. ./gantu-monitor.png;\n"
           "                       with --subdevice NAME other than the model's first\n"
           "                       ./MODEL-WINDOW-NAME.png, e.g. ./tavra-monitor-pda.png)\n"
           "                       into a folder that exists, the user's own and\n"
           "                       closed to others (--force takes it anyway).\n"
           "                       Windows:\n"
           "                       " +
           windowNames() +
           "\n"
           "                       (info, log, scan and purge open from the monitor panel).\n"
           "                       Subdevices: detector (default), pda, math (tavra)\n" +
           instrumentUsageText();
}

int runShow(const ShowOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    const auto classIndex = profile ? findSubdeviceClass(*profile, options.subdevice) : std::nullopt;
    // An unknown model leaves classIndex empty too, so this one check also guards the dereferences
    // of profile below.
    if (!classIndex) {
        err << "station: unknown model or subdevice\n";
        return ExitUsage;
    }
    const std::filesystem::path png = options.out.value_or(defaultShowFile(options));
    return runOnSession(showWindowName(options.window), *profile, options.instrument, png, options.force, out, err,
                        [&](ShowSession& session, SaveFolder& folder) {
        // A modal dialog: photographed once it has had its time, then cancelled.
        auto photograph = [&](HWND dialog) {
            // Messages are pumped rather than the thread put to sleep, so the window can refresh
            // and paint before the snapshot.
            ShowSession::pumpFor(options.settle);
            writeSnapshot(dialog, folder);
        };
        switch (options.window) {
        case ShowWindow::Monitor:
        case ShowWindow::Method: {
            // The control lives to the end of this block, so its window still exists when the
            // snapshot is taken.
            HostedControl control(session, *classIndex,
                                  options.window == ShowWindow::Monitor ? HostedControl::Kind::Monitor
                                                                        : HostedControl::Kind::Property);
            ShowSession::pumpFor(options.settle);
            writeSnapshot(control.window(), folder);
            break;
        }
        case ShowWindow::Info:
        case ShowWindow::Log:
        case ShowWindow::Scan:
        case ShowWindow::Purge:
            runMonitorDialog(session, showWindowName(options.window), options.settle, photograph, nullptr, err);
            break;
        case ShowWindow::Config: {
            // A model may have a subdevice class that the device's configuration lacks; this is
            // found before any dialog is opened.
            IKvoBase* object = session.object(*classIndex);
            if (!object)
                throw ShowFailure("the device has no " + profile->subdevices[*classIndex].name +
                                  " channel in its configuration");
            // Config is passed as a callable because a modal call returns only once its dialog
            // closes; the snapshot has to be taken from the callback while it is open.
            runModal(
                "configuration dialog", [&] { return object->Config(ShowSession::kDevNo, nullptr); }, photograph,
                nullptr, err);
            break;
        }
        case ShowWindow::About:
            // The box is asked of the first subdevice's object, whatever options.subdevice holds.
            runModal(
                "about box", [&] { return session.object(0)->About(); }, photograph, nullptr, err);
            break;
        }
    });
}

}  // namespace kvo::station
