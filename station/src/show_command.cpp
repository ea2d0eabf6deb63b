#include "kvo/station/show_command.h"

#include <charconv>

#include "kvo/station/commands.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/show_windows.h"
#include "kvo/user/drive.h"

namespace kvo::station {

namespace {

constexpr long kMaxSettleMs = 60000;

struct WindowName {
    const char* name;
    ShowWindow window;
};
constexpr WindowName kWindows[] = {
    {"monitor", ShowWindow::Monitor}, {"method", ShowWindow::Method}, {"config", ShowWindow::Config},
    {"info", ShowWindow::Info},       {"log", ShowWindow::Log},       {"about", ShowWindow::About},
};

ParsedShowOptions usageError(std::string message) { return {std::nullopt, std::move(message)}; }

std::string windowNames() {
    std::string names;
    for (const WindowName& w : kWindows) names += std::string(names.empty() ? "" : ", ") + w.name;
    return names;
}

// The monitor panel's dialogs: the panel hosted and connected, then its
// command clicked as a user would.
HRESULT openFromMonitor(HostedControl& monitor, int command, const char* label) {
    HWND button = kvo::user::drive::findById(monitor.window(), command);
    if (!button) throw NotAvailable(std::string("the monitor panel has no ") + label + " command yet");
    if (!kvo::user::drive::click(button))
        throw ShowFailure(std::string("the monitor panel's ") + label + " command is disabled");
    return S_OK;
}

}  // namespace

const char* showWindowName(ShowWindow window) {
    for (const WindowName& w : kWindows)
        if (w.window == window) return w.name;
    return "?";
}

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
    if (options.subdevice != "detector") name += "-" + options.subdevice;
    return name + ".png";
}

ParsedShowOptions parseShowOptions(const std::vector<std::string>& args) {
    ShowOptions options;
    bool targetGiven = false, modelGiven = false, windowGiven = false, subdeviceGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (auto taken = takeInstrumentOption(args, i, options.instrument, targetGiven)) {
            if (!taken->empty()) return usageError(*taken);
            continue;
        }
        const std::string name = optionName(arg);
        if (name == "--out") {
            const auto text = optionValue(args, i);
            if (!text || text->empty()) return usageError("--out needs a file name");
            options.out = *text;
        } else if (name == "--subdevice") {
            const auto text = optionValue(args, i);
            if (!text || text->empty()) return usageError("--subdevice needs a name");
            options.subdevice = *text;
            subdeviceGiven = true;
        } else if (name == "--settle") {
            const auto text = optionValue(args, i);
            long ms = -1;
            if (text) {
                const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
                if (ec != std::errc() || ptr != text->data() + text->size()) ms = -1;
            }
            if (ms < 0 || ms > kMaxSettleMs) return usageError("--settle needs milliseconds from 0 to 60000");
            options.settle = std::chrono::milliseconds(ms);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown show option " + arg);
        } else if (!modelGiven) {
            options.model = arg;
            modelGiven = true;
        } else if (!windowGiven) {
            bool known = false;
            for (const WindowName& w : kWindows)
                if (arg == w.name) options.window = w.window, known = true;
            if (!known) return usageError("unknown window " + arg + " (windows: " + windowNames() + ")");
            windowGiven = true;
        } else {
            return usageError("show takes a model and a window, not also " + arg);
        }
    }
    if (!modelGiven) return usageError("show needs a model (" + modelNames() + ") and a window");
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) return usageError("unknown model " + options.model + " (known: " + modelNames() + ")");
    if (!windowGiven) return usageError("show needs a window (" + windowNames() + ")");
    if (!findSubdeviceClass(*profile, options.subdevice))
        return usageError("unknown subdevice " + options.subdevice + " (" + subdeviceNames(*profile) + ")");
    // The device dialogs open from the Detector's monitor panel, the about box from the module.
    const bool perDevice = options.window == ShowWindow::Info || options.window == ShowWindow::Log ||
                           options.window == ShowWindow::About;
    if (subdeviceGiven && perDevice) return usageError("--subdevice goes with monitor, method and config only");
    if (std::string error = checkInstrumentOptions(options.instrument, *profile); !error.empty())
        return usageError(error);
    return {options, {}};
}

std::string showUsageText() {
    return "  show MODEL WINDOW [--subdevice NAME] [--out FILE.png] [--settle MS]\n"
           "      [instrument options]\n"
           "                       open one of the module's windows as the station\n"
           "                       does, let it refresh from the instrument for MS\n"
           "                       milliseconds (default 1000) and write it as a PNG\n"
           "                       (default ./MODEL-WINDOW.png). Windows:\n"
           "                       " +
           windowNames() +
           "\n"
           "                       (info and log open from the monitor panel).\n"
           "                       Subdevices: detector (default), math, pda\n" +
           instrumentUsageText();
}

int runShow(const ShowOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    const auto classIndex = profile ? findSubdeviceClass(*profile, options.subdevice) : std::nullopt;
    if (!classIndex) {
        err << "station: unknown model or subdevice\n";
        return ExitUsage;
    }
    const std::filesystem::path png = options.out.value_or(defaultShowFile(options));
    const std::string what = showWindowName(options.window);
    try {
        ShowSession session(*profile, options.instrument, err);
        session.open();
        IKvoBase* object = session.object(*classIndex);
        const SubdeviceClass& cls = profile->subdevices[*classIndex];
        // A modal dialog: photographed once it has had its time, then cancelled.
        auto photograph = [&](HWND dialog) {
            ShowSession::pumpFor(options.settle);
            writeSnapshot(dialog, png);
        };
        switch (options.window) {
        case ShowWindow::Monitor:
        case ShowWindow::Method: {
            HostedControl control(session, *classIndex,
                                  options.window == ShowWindow::Monitor ? HostedControl::Kind::Monitor
                                                                        : HostedControl::Kind::Property);
            ShowSession::pumpFor(options.settle);
            writeSnapshot(control.container(), png);
            break;
        }
        case ShowWindow::Info:
        case ShowWindow::Log: {
            HostedControl monitor(session, *classIndex, HostedControl::Kind::Monitor);
            ShowSession::pumpFor(options.settle);
            const bool info = options.window == ShowWindow::Info;
            runModal(
                info ? "device information dialog" : "device log dialog",
                [&] {
                    return openFromMonitor(monitor, info ? kMonitorInfoCommand : kMonitorLogCommand,
                                           info ? "Info" : "Log");
                },
                photograph, nullptr, err);
            break;
        }
        case ShowWindow::Config:
            if (!object) throw ShowFailure("the device has no " + cls.name + " channel in its configuration");
            runModal(
                "configuration dialog", [&] { return object->Config(ShowSession::kDevNo, nullptr); }, photograph,
                nullptr, err);
            break;
        case ShowWindow::About:
            runModal(
                "about box", [&] { return session.object(0)->About(); }, photograph, nullptr, err);
            break;
        }
        out << "station: " << what << " of " << profile->name << " on " << session.describeTarget() << " written to "
            << png.string() << "\n";
        return ExitOk;
    } catch (const NotAvailable& error) {
        err << "station: " << what << " not available: " << error.what() << "\n";
        return ExitUsage;
    } catch (const std::exception& error) {
        err << "station: " << error.what() << "\n";
        return ExitFailure;
    }
}

}  // namespace kvo::station
