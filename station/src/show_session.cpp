/*
 * Turns the words of a station command into a model, a topic and an instrument target, and opens
 * that instrument through its module for as long as one command needs it. The option parsers hand
 * back error text instead of throwing, while the session steps throw, and runOnSession turns what
 * they throw into one line and an exit code. ShowSession::open() runs its steps in a fixed order,
 * from the registry and the target through the module and its objects to the device and the link,
 * and each step leaves members for the later ones. Event sinks write into a shared journal, which
 * openInstrument reads to learn whether the instrument has answered. close() takes everything down
 * in roughly the reverse order and copes with a session that stopped halfway.
 */
#include "kvo/station/show_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <winuser.h>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "kvo/base/keytree_json.h"
#include "kvo/station/commands.h"
#include "kvo/station/config_check.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/pump_run.h"
#include "kvo/station/run_hooks.h"
#include "kvo/station/run_support.h"
#include "kvo/station/text.h"
#include "kvo/win/settings.h"

namespace kvo::station {

namespace {

// The module connects (5 s connect time-out) and identifies the instrument
// before its first status or data event.
constexpr std::chrono::seconds kHearWait{10};
// How long close() lets the module become idle before it gives up and leaves it loaded.
constexpr std::chrono::seconds kUnloadWait{5};

std::string hr(HRESULT code) { return hresultText(code); }

// Clears the pointer after dropping the reference, so a second call on the same pointer does
// nothing.
template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// ---- options --------------------------------------------------------------------------

std::string optionName(const std::string& arg) {
    if (arg.rfind("--", 0) != 0) return arg;
    return arg.substr(0, arg.find('='));
}

// Takes a value in either spelling, --out=x or --out x. The second form moves i onto the value, so
// the caller's own ++i then steps past it. The next word is taken whatever it looks like: in
// "--out --sim" the value is "--sim".
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i) {
    const std::string& arg = args[i];
    // The first '=' splits, so --config-set=MathChannels=1 gives the value MathChannels=1 and its
    // inner '=' survives for the caller.
    const auto eq = arg.find('=');
    // "--out=" gives an empty string rather than nullopt, which is why callers test for a missing
    // and for an empty value.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) return arg.substr(eq + 1);
    if (i + 1 >= args.size()) return std::nullopt;
    return args[++i];
}

// The result has three meanings: nullopt says the word is no instrument option and leaves i alone,
// an empty string says it was taken, and any other string is the error to show. When an option is
// taken, i rests on the last word it used.
std::optional<std::string> takeInstrumentOption(const std::vector<std::string>& args, std::size_t& i,
                                                InstrumentOptions& options, bool& targetGiven) {
    const std::string& arg = args[i];
    const std::string name = optionName(arg);
    // targetGiven belongs to the caller and lasts over the whole command line, so a second target
    // is refused even if it repeats the first, as in --sim --sim.
    auto setTarget = [&](RunTarget target) -> std::string {
        if (targetGiven) return "choose one of --demo, --sim, --tcp and --serial";
        targetGiven = true;
        options.target = target;
        return {};
    };
    if (name == "--demo" || name == "--sim") {
        // The name differs from the word when an '=' was attached, as in --demo=1.
        if (name != arg) return name + " takes no value";
        return setTarget(name == "--demo" ? RunTarget::Demo : RunTarget::Simulator);
    }
    if (name == "--tcp") {
        if (std::string error = setTarget(RunTarget::Tcp); !error.empty()) return error;
        const auto text = optionValue(args, i);
        if (!text || text->empty()) return std::string("--tcp needs HOST[:PORT]");
        const auto colon = text->find(':');
        options.host = text->substr(0, colon);
        if (!parseIpv4(options.host)) return "--tcp: " + options.host + " is no IPv4 address";
        if (colon != std::string::npos) {
            const std::string portText = text->substr(colon + 1);
            long port = 0;
            // The limit of five digits keeps stol from overflowing. 70000 still passes here and is
            // caught by the range check after the conversion, while 123456 never reaches stol.
            const bool digits = !portText.empty() && portText.size() <= 5 &&
                                portText.find_first_not_of("0123456789") == std::string::npos;
            if (digits) port = std::stol(portText);
            if (!digits || port < 1 || port > 65535) return "--tcp: bad port in " + *text;
            options.port = static_cast<std::uint16_t>(port);
        }
        return std::string();
    }
    if (name == "--serial") {
        if (std::string error = setTarget(RunTarget::Serial); !error.empty()) return error;
        const auto text = optionValue(args, i);
        if (!text || text->empty()) return std::string("--serial needs a device path (e.g. /dev/ttyUSB0)");
        options.serialDevice = *text;
        return std::string();
    }
    if (name == "--baud") {
        const auto text = optionValue(args, i);
        const auto& rates = serialBaudRates();
        // 0 stands for a missing or malformed rate and is then looked up in the list like any
        // other number, so one message covers every bad case.
        long baud = 0;
        if (text) {
            // from_chars stops at the first character it cannot use and still reports success, so
            // the end pointer is compared too: 9600x reads as 9600 but stops at the x.
            const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), baud);
            if (ec != std::errc() || ptr != text->data() + text->size()) baud = 0;
        }
        if (std::find(rates.begin(), rates.end(), baud) == rates.end()) {
            std::string list;
            for (long rate : rates) list += (list.empty() ? "" : ", ") + std::to_string(rate);
            return "--baud needs one of " + list;
        }
        options.baud = baud;
        return std::string();
    }
    if (name == "--module") {
        const auto text = optionValue(args, i);
        if (!text || text->empty()) return std::string("--module needs a path");
        options.modulePath = *text;
        return std::string();
    }
    if (name == "--sim-address") {
        const auto text = optionValue(args, i);
        const auto address = text ? parseIpv4(*text) : std::nullopt;
        if (!address || (*address >> 24) != 127) return std::string("--sim-address needs a loopback address 127.x.y.z");
        options.simAddress = *text;
        return std::string();
    }
    if (name == "--config") {
        const auto text = optionValue(args, i);
        if (!text || text->empty()) return std::string("--config needs a path");
        options.configFile = *text;
        return std::string();
    }
    if (name == "--config-set") {
        const auto text = optionValue(args, i);
        // A missing word gives npos like a word without '=', so both leave number false and get
        // the same message.
        const auto eq = text ? text->find('=') : std::string::npos;
        long value = 0;
        bool number = false;
        if (eq != std::string::npos && eq > 0) {
            const char* first = text->data() + eq + 1;
            const char* last = text->data() + text->size();
            const auto [ptr, ec] = std::from_chars(first, last, value);
            // The whole rest must be a number that fits a long. MathChannels=1 passes;
            // MathChannels= and MathChannels=1x do not, and =1 was already stopped by the eq > 0
            // test.
            number = first != last && ec == std::errc() && ptr == last;
        }
        if (!number) return std::string("--config-set needs KEY=NUMBER");
        // A key given twice is kept twice, in the order of the command line.
        options.configValues.emplace_back(text->substr(0, eq), value);
        return std::string();
    }
    if (name == "--sim-set") {
        const auto text = optionValue(args, i);
        const auto eq = text ? text->find('=') : std::string::npos;
        if (!text || eq == std::string::npos || eq == 0) return std::string("--sim-set needs KEY=VALUE");
        // The value is free text here, unlike that of --config-set: it may be empty or hold
        // further '=' signs.
        options.simSettings.emplace_back(text->substr(0, eq), text->substr(eq + 1));
        return std::string();
    }
    return std::nullopt;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// Returns an empty string on success, otherwise one line for the user; words may be partly filled
// by then. A word is offered to the instrument options first, then to the command's own options,
// then to --out and --subdevice, so a command cannot redefine an instrument option. Bare words are
// the model and then the topic.
std::string parseCommandWords(const std::vector<std::string>& args, const std::string& command,
                              const std::string& noun, const std::vector<std::string>& names, CommandWords& words,
                              const OwnOption& own) {
    bool targetGiven = false, modelGiven = false, whatGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (auto taken = takeInstrumentOption(args, i, words.instrument, targetGiven)) {
            if (!taken->empty()) return *taken;
            continue;
        }
        if (own) {
            if (auto taken = own(args, i)) {
                if (!taken->empty()) return *taken;
                continue;
            }
        }
        const std::string name = optionName(arg);
        if (name == "--out" || name == "--subdevice") {
            const auto text = optionValue(args, i);
            if (!text || text->empty()) return name + (name == "--out" ? " needs a file name" : " needs a name");
            if (name == "--out") words.out = *text;
            else words.subdevice = *text, words.subdeviceGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is one character long, so it does not come here and counts as a bare
            // word.
            return "unknown " + command + " option " + arg;
        } else if (!modelGiven) {
            // The name is looked up after the loop, so a bad option anywhere on the line is told
            // before an unknown model.
            words.model = arg;
            modelGiven = true;
        } else if (!whatGiven) {
            if (std::find(names.begin(), names.end(), arg) == names.end())
                return "unknown " + noun + " " + arg + " (" + noun + "s: " + joinNames(names) + ")";
            words.what = arg;
            whatGiven = true;
        } else {
            return command + " takes a model and a " + noun + ", not also " + arg;
        }
    }
    if (!modelGiven) return command + " needs a model (" + modelNames() + ") and a " + noun;
    // The profile has to be known before the subdevice can be judged, because the class names
    // belong to the model. It must list at least one class, with the master first.
    const ModelProfile* profile = findModelProfile(words.model);
    if (!profile) return "unknown model " + words.model + " (known: " + modelNames() + ")";
    if (!whatGiven) return command + " needs a " + noun + " (" + joinNames(names) + ")";
    // Without --subdevice: the master's class, whatever the model calls it.
    if (!words.subdeviceGiven) words.subdevice = profile->subdevices.front().shortName;
    std::vector<std::string> subdevices;
    for (const SubdeviceClass& cls : profile->subdevices) subdevices.push_back(cls.shortName);
    if (std::find(subdevices.begin(), subdevices.end(), words.subdevice) == subdevices.end())
        return "unknown subdevice " + words.subdevice + " (" + joinNames(subdevices) + ")";
    // Rules between options wait until every word is read, so their order does not matter: --baud
    // 9600 may stand before --serial.
    return checkInstrumentOptions(words.instrument, *profile);
}

// Returns the first conflict found, or an empty string. It judges combinations and what the
// model's module can do; the single values were checked when they were taken.
std::string checkInstrumentOptions(const InstrumentOptions& options, const ModelProfile& profile) {
    if (options.target != RunTarget::Simulator) {
        if (options.simAddress) return "--sim-address goes with --sim only";
        if (!options.simSettings.empty()) return "--sim-set goes with --sim only";
    }
    if (options.baud && options.target != RunTarget::Serial) return "--baud goes with --serial only";
    // An empty pipe node name in the profile marks a connection the module lacks.
    // setSerialConnection and setLanConnection use these names for the nodes they add, so this
    // check has to come before them.
    if (options.target == RunTarget::Serial && profile.serialPipeNode.empty())
        return "the " + profile.name + " module has no serial connection";
    if (options.target == RunTarget::Tcp && profile.tcpPipeNode.empty())
        return "the " + profile.name + " module has no LAN connection";
    // A port equal to the fixed one is accepted: with a fixed port of 4000, ADDRESS:4000 passes
    // and ADDRESS:4001 is refused.
    if (options.port && !profile.lanPortSettable && *options.port != profile.lanPort)
        return "the " + profile.name + " module fixes the LAN port at " + std::to_string(profile.lanPort) +
               "; --tcp takes the address only";
    return {};
}

std::string instrumentUsageText() {
    return "      instrument: --sim (default: the bundled simulator on a loopback\n"
           "      address of its own; --sim-address 127.X.Y.Z places it, --sim-set\n"
           "      KEY=VALUE sets it up, e.g. name=D1 or serial=77), --demo (the\n"
           "      module's demo mode), --tcp ADDRESS (the instrument's IPv4 address;\n"
           "      the module fixes the port) or --serial DEVICE [--baud N] (an\n"
           "      instrument on a serial line, e.g. /dev/ttyUSB0; N: the line's rate,\n"
           "      default the configuration's); --module PATH loads\n"
           "      another build of the module; --config FILE.json sets the user\n"
           "      configuration up, --config-set KEY=NUMBER one value of it\n"
           "      (e.g. MathChannels=1)\n";
}

// ---- the station's objects and configuration -------------------------------------------

void createStationObject(Module& module, const SubdeviceClass& cls, EventJournal& journal, StationObject& object) {
    // Fills object step by step and may throw in between. What was stored by then stays in object,
    // so the caller hands it to releaseStationObject even after a failure; ShowSession does so
    // from close().
    object.cls = &cls;
    // The object is made through its kind's interface; a collector's
    // (IFRC) adds nothing the station calls to IKvoBase, so it is made
    // through that. A pump's is made through ILC, which takes its methods.
    const IID* itf = &IID_IKvoBase;
    const IID* eventsId = &DIID_IFRCEvents;
    IUnknown* eventsSink = nullptr;
    // Each kind has to set eventsSink here, since it starts null and is used unchecked below. The
    // interface asked for, the events id and the sink must belong together, or the later Advise
    // does not match.
    switch (cls.itf) {
    case SubdeviceInterface::Detector:
        itf = &IID_IDetector;
        eventsId = &DIID_IDetectorEvents;
        eventsSink = new DetectorEventsSink(journal, cls.name, DIID_IDetectorEvents);
        break;
    case SubdeviceInterface::Spectral:
        itf = &IID_IPDA;
        eventsId = &DIID_IPDAEvents;
        eventsSink = new SpectralEventsSink(journal, cls.name, DIID_IPDAEvents);
        break;
    case SubdeviceInterface::Collector:
        eventsSink = new CollectorEventsSink(journal, cls.name, DIID_IFRCEvents);
        break;
    case SubdeviceInterface::Pump:
        itf = &IID_ILC;
        eventsId = &DIID_ILCEvents;
        eventsSink = new PumpEventsSink(journal, cls.name, DIID_ILCEvents);
        break;
    case SubdeviceInterface::Thermostat:
        itf = &IID_IThermostat;
        eventsId = &DIID_IThermostatEvents;
        eventsSink = new ThermostatEventsSink(journal, cls.name, DIID_IThermostatEvents);
        break;
    case SubdeviceInterface::Auxiliary:
        itf = &IID_IAuxiliary;
        eventsId = &DIID_IAuxiliaryEvents;
        eventsSink = new AuxiliaryEventsSink(journal, cls.name, DIID_IAuxiliaryEvents);
        break;
    }
    IUnknown* errorsSink = new ErrorsSink(journal);
    // The connection points hold their own references from here on.
    const auto releaseSinks = [&] {
        // Runs exactly once on every way out from here, and gives back the reference that came
        // with new. If no Advise has taken a sink, that was its last reference.
        eventsSink->Release();
        errorsSink->Release();
    };
    // The pointer is kept as the base whatever interface was asked for. openInstrument relies on
    // the ILC choice above when it casts a pump's base back to ILC.
    HRESULT result = module.createInstance(cls.clsid, *itf, &object.base);
    if (FAILED(result) || !object.base) {
        releaseSinks();
        throw std::runtime_error("cannot create the " + cls.name + " object " +
                                 narrow(kvo::win::guidToString(cls.clsid)) + ": " + hr(result));
    }
    IConnectionPointContainer* container = nullptr;
    result = object.base->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(result) || !container) {
        releaseSinks();
        throw std::runtime_error("the " + cls.name + " object offers no connection points: " + hr(result));
    }
    HRESULT events = container->FindConnectionPoint(*eventsId, &object.eventsPoint);
    // Advise needs the point, so it runs only if that was found, and events keeps whichever of the
    // two calls failed. The cookie serves twice: attachStationDevice gives it to the channels, and
    // releaseStationObject needs it to disconnect.
    if (SUCCEEDED(events)) events = object.eventsPoint->Advise(eventsSink, &object.eventsCookie);
    HRESULT errors = container->FindConnectionPoint(DIID_IErrors, &object.errorsPoint);
    if (SUCCEEDED(errors)) errors = object.errorsPoint->Advise(errorsSink, &object.errorsCookie);
    releaseSinks();
    container->Release();
    // Both results are judged only now, so that neither throw leaves the sinks or the container
    // unreleased.
    if (FAILED(events)) throw std::runtime_error("cannot connect to the " + cls.name + " events: " + hr(events));
    if (FAILED(errors)) throw std::runtime_error("cannot connect to the " + cls.name + " errors: " + hr(errors));
}

// Disconnects the sinks while the connection points are still held, then lets go of points and
// object. A point may be set with a zero cookie, when Advise failed, so both are tested. Cookies
// and pointers are cleared, which makes a second call harmless.
void releaseStationObject(StationObject& object) {
    if (object.eventsPoint && object.eventsCookie) object.eventsPoint->Unadvise(object.eventsCookie);
    if (object.errorsPoint && object.errorsCookie) object.errorsPoint->Unadvise(object.errorsCookie);
    object.eventsCookie = object.errorsCookie = 0;
    release(object.eventsPoint);
    release(object.errorsPoint);
    release(object.base);
}

// Returns a pointer into fileTree or into current, never a tree of its own. The caller owns both
// and must keep them alive as long as it uses the result, here until SetConfig has returned.
CKeyNode* userConfiguration(IKvoBase* master, long devNo, const std::optional<std::string>& file,
                            std::unique_ptr<CKeyNode>& fileTree, CKeyNode& current) {
    if (file) {
        fileTree = readKeyTreeFile(*file, "configuration");
        // A file saved from GetConfig holds the user configuration as a child.
        CKeyNode* rw = fileTree->FindChild(L"RWConfig");
        // A file without that child is taken to be the user configuration itself.
        return rw ? rw : fileTree.get();
    }
    LONG count = -1;
    // The BYTE pointer carries the address of the tree object, not serialized bytes: the module
    // fills current in place, and its children can be searched straight away.
    const HRESULT got = master->GetConfig(devNo, reinterpret_cast<BYTE*>(&current), &count);
    if (FAILED(got)) throw std::runtime_error("GetConfig: " + hr(got));
    CKeyNode* rw = current.FindChild(L"RWConfig");
    if (!rw) throw std::runtime_error("the module's configuration holds no user configuration (RWConfig)");
    return rw;
}

void setLanConnection(CKeyNode& rw, const ModelProfile& profile, const std::string& host, std::uint16_t port) {
    // Parsed here again because the configuration takes a number, and because the simulator's
    // address comes this way as well as the one from --tcp.
    const auto address = parseIpv4(host);
    if (!address) throw std::runtime_error("no IPv4 address: " + host);
    rw.SetValue(profile.interfaceKey.c_str(), profile.lanInterfaceValue);
    CKeyNode* pipe = rw.AddChild(profile.tcpPipeNode.c_str());
    pipe->SetValue(profile.addressKey.c_str(), static_cast<DWORD>(*address));
    if (profile.lanPortSettable) pipe->SetValue(profile.portKey.c_str(), static_cast<long>(port));
}

void setSerialConnection(CKeyNode& rw, const ModelProfile& profile, int comPort, std::optional<long> baud) {
    // A profile without an interface key offers no choice of connection to write, so the pipe node
    // alone is filled.
    if (!profile.interfaceKey.empty()) rw.SetValue(profile.interfaceKey.c_str(), profile.serialInterfaceValue);
    CKeyNode* pipe = rw.AddChild(profile.serialPipeNode.c_str());
    pipe->SetValue(profile.serialPortKey.c_str(), static_cast<long>(comPort));
    // Without a rate from the user, the one already in the configuration stands.
    if (baud) pipe->SetValue(profile.baudKey.c_str(), *baud);
}

namespace {

// A key or value the user gave that the module could not take ends the
// session, in one line, before the configuration reaches the module.
void refuseUnknownConfiguration(IKvoBase& master, long devNo, const CKeyNode& rw) {
    // The module's configuration is read afresh into its own tree. rw may be part of the tree read
    // earlier, already changed by the caller's additions, and comparing it with itself would find
    // nothing to refuse.
    CKeyNode own(L"Config");
    LONG count = -1;
    // If the module's own configuration cannot be read, or holds no user part, the check is
    // skipped and SetConfig is left to judge.
    if (FAILED(master.GetConfig(devNo, reinterpret_cast<BYTE*>(&own), &count))) return;
    const CKeyNode* ownRw = own.FindChild(L"RWConfig");
    if (!ownRw) return;
    std::string lines;
    for (const std::string& line : configurationRefusals(rw, *ownRw)) lines += (lines.empty() ? "" : "; ") + line;
    if (!lines.empty()) throw std::runtime_error("the configuration is refused: " + lines);
}

}  // namespace

// Expects the master first in objects and returns one entry per object in the same order.
// deviceAdded is an out-parameter because it must reach the caller even when a later step throws:
// from then on there is a device to remove with DelDev.
std::vector<AttachedObject> attachStationDevice(const std::vector<StationObject*>& objects, long devNo,
                                                const std::optional<std::string>& configFile,
                                                const CompleteConfiguration& complete, bool& deviceAdded) {
    // The master alone makes the device. The other classes are attached once
    // the configuration says which channels exist: attaching a class the
    // device has no channel of would make one.
    StationObject& master = *objects.front();
    std::vector<AttachedObject> attached(objects.size());
    const HRESULT added = master.base->AddDev(devNo, -1);
    if (FAILED(added)) throw std::runtime_error("AddDev of the " + master.cls->name + " object: " + hr(added));
    attached.front().added = 1;
    deviceAdded = true;
    const HRESULT cookie = master.base->SetErrorCookie(devNo, 0, static_cast<LONG>(master.errorsCookie));
    if (FAILED(cookie)) throw std::runtime_error("SetErrorCookie: " + hr(cookie));

    std::unique_ptr<CKeyNode> fileTree;
    CKeyNode current(L"Config");
    CKeyNode* rw = userConfiguration(master.base, devNo, configFile, fileTree, current);
    // complete changes the tree in place and may be empty. The text it returns does not stop
    // anything by itself; it is added to the message if SetConfig fails.
    const std::string refusal = complete ? complete(*rw) : std::string();
    // Has to follow complete, so that keys added there, such as those from --config-set, are
    // checked along with the file's.
    refuseUnknownConfiguration(*master.base, devNo, *rw);
    const HRESULT applied = master.base->SetConfig(devNo, reinterpret_cast<BYTE*>(rw), -1);
    if (FAILED(applied))
        throw std::runtime_error("the module refused the configuration: SetConfig " + hr(applied) + refusal);

    // One AddDev per channel, as the station attaches each channel the user
    // set up: each binds the events of one more channel. A channel the
    // configuration already bound answers a refusal, which is fine.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        StationObject& object = *objects[i];
        LONG count = 0;
        // A class without channels, or one that cannot tell its count, is left unattached with
        // zeros in its entry. The master keeps the 1 from its first AddDev.
        if (FAILED(object.base->get_ChannelCount(devNo, &count)) || count <= 0) continue;
        attached[i].channels = count;
        // Counts calls, not successes. With 3 channels the master, already at 1, gets two more
        // calls and another class gets three.
        for (; attached[i].added < count; ++attached[i].added) object.base->AddDev(devNo, -1);
        // Gives every channel the cookie under which this object's events sink was advised, so
        // createStationObject must have run first.
        for (long ch = 0; ch < count; ++ch) object.base->SetCookie(devNo, ch, static_cast<LONG>(object.eventsCookie));
    }
    return attached;
}

// ---- the session ----------------------------------------------------------------------

ShowSession::ShowSession(const ModelProfile& profile, const InstrumentOptions& options, std::ostream& err)
    : m_profile(profile), m_options(options), m_err(err) {}

// Also cleans up when open() threw halfway, since close() tests each part before it touches it.
ShowSession::~ShowSession() { close(); }

// The order matters: attachDevice writes the address or COM port that startInstrument found, and
// it needs the objects made from the loaded module. A step that fails throws and leaves the
// earlier ones standing for close().
void ShowSession::open() {
    // The runtime's messages go to the session's journal, as a run's do: a
    // link that fails is told once, in words, by the session's own line.
    m_sinks = std::make_unique<RuntimeSinks>(m_journal);
    try {
        // Comes before loadModule, so that KVO_REGISTRY_DIR is set by the time the module
        // registers itself.
        m_registry = std::make_unique<TemporaryRegistry>("kvo-station-show");
    } catch (const std::runtime_error& error) {
        throw ShowFailure(error.what());
    }
    startInstrument();
    loadModule();
    createObjects();
    attachDevice();
    openInstrument();
}

// Null means either an index past the list or a class with no channel attached. The pointer is
// borrowed: callers do not release it, and it ends with close().
IKvoBase* ShowSession::object(std::size_t classIndex) const {
    if (classIndex >= m_objects.size() || m_objects[classIndex].channels <= 0) return nullptr;
    return m_objects[classIndex].base;
}

// An index past the list answers 0 like a class without channels, so a loop over the channels
// needs no check of its own.
long ShowSession::channelCount(std::size_t classIndex) const {
    return classIndex < m_objects.size() ? m_objects[classIndex].channels : 0;
}

// Reads what startInstrument stored, so it is meaningful only after that step.
std::string ShowSession::describeTarget() const {
    const std::string where = m_host + ":" + std::to_string(m_port);
    switch (m_options.target) {
    case RunTarget::Demo: return "demo mode";
    case RunTarget::Simulator:
        if (m_profile.simOnHid) return "the bundled simulator's " + m_sim.address;
        return "the bundled simulator " + (m_sim.comPort ? "on COM" + std::to_string(m_sim.comPort) : "at " + where);
    case RunTarget::Tcp: return where;
    case RunTarget::Serial:
        // With a rate given this reads, for example, "/dev/ttyUSB0 (COM5, 9600 Bd)"; without one
        // the rate is left out.
        return printable(m_options.serialDevice) + " (COM" + std::to_string(m_comPort) +
               (m_options.baud ? ", " + std::to_string(*m_options.baud) + " Bd" : std::string()) + ")";
    }
    return {};
}

// Needs the module, so it may be called only between loadModule and close().
std::filesystem::path ShowSession::moduleFolder() const {
    return std::filesystem::path(m_module->path()).parent_path();
}

// Empties the message queue before looking at the clock, so even a duration of zero handles what
// is already waiting.
void ShowSession::pumpFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        // Sleeps until a message is posted or sent, a timer falls due or the
        // time is up: an idle window costs nothing between them.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        // left is rounded up: with 0.4 ms to go it is 1, where cutting it off would give 0 and
        // keep the loop spinning until the end. MWMO_INPUTAVAILABLE makes the wait return for
        // input that is already in the queue, not just for new arrivals.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void ShowSession::startInstrument() {
    // --tcp without a port and the simulator both use the profile's port. Demo mode goes through
    // none of the branches below and leaves the host empty.
    m_port = m_options.port.value_or(m_profile.lanPort);
    if (m_options.target == RunTarget::Tcp) {
        m_host = m_options.host;
    } else if (m_options.target == RunTarget::Simulator) {
        try {
            m_sim = startBundledSimulator(m_profile, m_options.simAddress, m_options.simSettings);
        } catch (const std::exception& error) {
            throw ShowFailure(error.what());
        }
        m_host = m_sim.address;
    } else if (m_options.target == RunTarget::Serial) {
        // The module opens COM n; the platform maps it to the device for
        // this process only.
        struct stat st {};
        // Checked before a COM number is looked for, so a mistyped path is told with the system's
        // own reason.
        if (::stat(m_options.serialDevice.c_str(), &st) != 0)
            throw ShowFailure("no serial device " + printable(m_options.serialDevice) + ": " +
                              std::generic_category().message(errno));
        const auto port = comPortFor(m_options.serialDevice);
        if (!port) throw ShowFailure("every COM port (KVO_COM1-255) is mapped to another device already");
        m_comPort = *port;
        // For COM number 5 this sets KVO_COM5 to the device path. It must be in place before
        // openInstrument, and attachDevice writes the same number into the configuration.
        kvo::win::setSetting("KVO_COM" + std::to_string(m_comPort), m_options.serialDevice);
    }
}

void ShowSession::loadModule() {
    try {
        m_module = Module::load(m_options.modulePath.value_or(defaultModulePath(m_profile)));
    } catch (const ModuleError& error) {
        throw ShowFailure(error.what());
    }
    // m_module is already set, so close() still unloads the module if registering fails.
    const HRESULT registered = m_module->registerServer();
    if (FAILED(registered))
        throw ShowFailure("DllRegisterServer " + m_module->path() + ": " + hr(registered) + registryTrouble());
}

// Every class gets its sinks before the device exists: the module binds the
// station's events to a channel when the channel is attached.
void ShowSession::createObjects() {
    for (const SubdeviceClass& cls : m_profile.subdevices) {
        // The entry is added first and filled in place, so an object that fails halfway is already
        // in the list for close() to release.
        m_objects.emplace_back();
        try {
            createStationObject(*m_module, cls, m_journal, m_objects.back());
        } catch (const std::runtime_error& error) {
            throw ShowFailure(error.what());
        }
    }
}

void ShowSession::attachDevice() {
    Object& master = m_objects.front();
    // A string passed in stays the caller's, so it is freed straight after the call and before a
    // failure can throw.
    const BSTR root = SysAllocString(widen(moduleFolder().string()).c_str());
    const HRESULT demo = master.base->SetDemo(m_options.target == RunTarget::Demo ? 1 : 0, root);
    SysFreeString(root);
    if (FAILED(demo)) throw ShowFailure("SetDemo: " + hr(demo));
    // Holds the addresses of elements of m_objects, so that list must not grow while these are in
    // use.
    std::vector<StationObject*> objects;
    for (Object& object : m_objects) objects.push_back(&object);
    const auto complete = [this](CKeyNode& rw) {
        // A simulator on a COM port and a real serial line are both reached by COM number, and a
        // LAN simulator is set up like a --tcp instrument. Demo mode gets no connection at all.
        if (m_sim.comPort) setSerialConnection(rw, m_profile, m_sim.comPort, std::nullopt);
        else if (m_options.target == RunTarget::Serial) setSerialConnection(rw, m_profile, m_comPort, m_options.baud);
        // A USB HID box is found by its ids: nothing to set.
        else if (m_options.target != RunTarget::Demo && !m_profile.simOnHid)
            setLanConnection(rw, m_profile, m_host, m_port);
        // Written after the file's values and the connection, so the command line has the last
        // word on a key directly under the user configuration.
        for (const auto& [key, value] : m_options.configValues) rw.SetValue(widen(key).c_str(), value);
        return std::string();
    };
    try {
        const std::vector<AttachedObject> attached =
            attachStationDevice(objects, kDevNo, m_options.configFile, complete, m_deviceAdded);
        // Takes the number of AddDev calls, not the reported count, so the master has at least one
        // channel even if its count could not be read.
        for (std::size_t i = 0; i < m_objects.size(); ++i) m_objects[i].channels = attached[i].added;
    } catch (const std::runtime_error& error) {
        throw ShowFailure(error.what());
    }
}

void ShowSession::openInstrument() {
    Object& master = m_objects.front();
    const HRESULT opened = master.base->Start(kDevNo, 0, CONTROL_INSTRUMENT_OPENED);
    if (FAILED(opened)) throw ShowFailure("opening the instrument failed: Start " + hr(opened));
    // From here on close() owes the instrument its closing control.
    m_opened = true;
    // A thermostat tells of each status read through its signals once they
    // are open: that is how it is heard from.
    if (isThermostat(m_profile)) {
        IInfo* info = nullptr;
        if (SUCCEEDED(master.base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&info))) && info) {
            LONG count = 0;
            // A failed count becomes 0, so the loop is skipped; the wait below then decides
            // whether the thermostat was heard from.
            if (FAILED(info->GetSignalCount(kDevNo, 0, &count))) count = 0;
            for (LONG index = 0; index < count; ++index) {
                LONG id = 0, type = 0;
                SHORT scalable = 0;
                double coefficient = 1.0;
                BSTR name = nullptr, units = nullptr;
                // The answers are thrown away, since asking for each signal is what matters. The
                // two strings belong to the caller afterwards, and SysFreeString accepts null if
                // the call left them unset.
                info->GetSignalInfo(kDevNo, 0, index, &id, &type, &name, &units, &scalable, &coefficient);
                SysFreeString(name);
                SysFreeString(units);
            }
            info->Release();
        }
    }
    // Heard from: the first event the instrument caused after the link came up.
    const auto deadline = std::chrono::steady_clock::now() + kHearWait;
    // Each round reads the journal, asks collectors and pumps directly, then pumps messages for 50
    // ms, so at most about 200 rounds fit into the 10 s.
    while (std::chrono::steady_clock::now() < deadline) {
        // Read from the start in every round. Runtime messages, assertions and the driver's start
        // are passed over; a link error ends the session, and the first other record counts as an
        // answer, even an error outside the link range.
        for (const EventRecord& r : m_journal.records()) {
            // A refused or failed connection is final for a snapshot; the
            // runtime would only retry every 2 s.
            if (r.kind == EventKind::Error && r.code >= kLinkErrorFirst && r.code <= kLinkErrorLast) {
                // The system error noted by the runtime is preferred for the wording; 0 means
                // there was none, and the event's own text is used.
                const unsigned long system = m_sinks->lastLinkSystemError();
                throw ShowFailure("no instrument answered at " + describeTarget() + ": " +
                                  (system ? linkFailureWords(system) : r.text));
            }
            // The runtime's own messages are no word of the instrument.
            if (r.kind == EventKind::RuntimeMessage || r.kind == EventKind::Assertion) continue;
            // Anything else came from the instrument: its data, its state, its errors.
            if (r.kind != EventKind::DriverStarted) return sendMethods(deadline);
        }
        // A collector reports no status of its own accord: it is asked. A
        // pump shows its status read by a measured pressure; in demo mode
        // there is no pump to wait for.
        if (isCollector(m_profile) && master.base->TestConnect(kDevNo, 0) == S_OK) return sendMethods(deadline);
        if (isPump(m_profile) && (m_options.target == RunTarget::Demo ||
                                  pumpMeasures(static_cast<ILC*>(master.base), kDevNo, 0)))
            return sendMethods(deadline);
        pumpFor(std::chrono::milliseconds(50));
    }
    throw ShowFailure("no instrument answered at " + describeTarget());
}

// The station sends every channel's method once the instrument is open, and
// the channels' states count from there (a channel without its method is not
// ready). The instrument may still be identifying: a refusal is retried.
void ShowSession::sendMethods(std::chrono::steady_clock::time_point deadline) {
    std::string refused;
    // Tries at least once, even with the deadline already past. The deadline is shared with the
    // wait before it: an instrument heard after 3 s leaves about 7 s for retries. A new round
    // sends every method again, including those already taken.
    do {
        refused.clear();
        for (Object& object : m_objects)
            for (long ch = 0; ch < object.channels; ++ch) {
                // Anything but S_OK counts as a refusal, success codes such as S_FALSE included.
                // Only the first refusal of a round is kept for the message, with its channel
                // counted from 1.
                const HRESULT sent = object.base->SendMethod(kDevNo, ch);
                if (sent != S_OK && refused.empty())
                    refused = object.cls->name + " " + std::to_string(ch + 1) + " (" + hr(sent) + ")";
            }
        if (refused.empty()) return;
        pumpFor(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    // Not fatal: the session goes on with the state the instrument is in, and the user is told why
    // it may look unready.
    m_err << "station: the instrument did not take the method of " << refused << "; shown as it is\n";
}

// May be called twice or after a half-finished open(): flags and pointers are cleared as it goes.
// What the closing calls answer is ignored, because the rest has to be taken down in any case.
void ShowSession::close() {
    if (m_opened && !m_objects.empty()) m_objects.front().base->Start(kDevNo, 0, CONTROL_INSTRUMENT_CLOSING);
    m_opened = false;
    // Called through the master object, so it has to come before the objects are released.
    if (m_deviceAdded && !m_objects.empty()) m_objects.front().base->DelDev(kDevNo);
    m_deviceAdded = false;
    for (Object& object : m_objects) releaseStationObject(object);
    m_objects.clear();
    // The objects are gone by now, as the module cannot become idle while the station still holds
    // them. If it stays busy it is abandoned, so that the reset below does not unload it under
    // running code.
    if (m_module && !m_module->unloadWhenIdle(kUnloadWait)) {
        m_err << "station: " << printable(m_module->path()) << " still busy at the end; left loaded\n";
        m_module->abandon();
    }
    m_module.reset();
    m_sinks.reset();
    // The simulator goes after the module, so the module does not lose its link while it is
    // shutting down.
    if (m_sim.endpoint) m_sim = BundledSimulator();
    m_registry.reset();
}

TemporaryRegistry::TemporaryRegistry(const std::string& prefix) {
    // A folder set from outside is used as it is. m_folder then stays empty, which tells the
    // destructor to leave both setting and folder alone.
    if (kvo::win::setting("KVO_REGISTRY_DIR")) return;
    // mkdtemp replaces the six X in the string itself, so afterwards pattern holds the real name,
    // such as /tmp/kvo-station-show-a1B2c3.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary registry folder");
    m_folder = pattern;
    kvo::win::setSetting("KVO_REGISTRY_DIR", (*m_folder / "registry").string());
}

TemporaryRegistry::~TemporaryRegistry() {
    if (!m_folder) return;
    // Clearing restores the earlier state, because the constructor sets this only when it was
    // unset.
    kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
    std::error_code ec;
    // The form with an error code is used so that a folder that cannot be removed raises no
    // exception from the destructor.
    std::filesystem::remove_all(*m_folder, ec);
}

// Runs body on an open session and reports in one line. The exit code tells a topic the instrument
// does not offer (ExitUsage) from any other failure (ExitFailure).
int runOnSession(const std::string& what, const ModelProfile& profile, const InstrumentOptions& options,
                 const std::filesystem::path& file, bool force, std::ostream& out, std::ostream& err,
                 const std::function<void(ShowSession&, SaveFolder&)>& body) {
    try {
        // The file goes into a folder the user has: a mistyped folder is
        // said before any instrument is touched, never made anywhere.
        SaveFolder folder(file, force);
        // Declared after folder, so it is closed first. When something throws, the session is
        // already closed by the time a handler below prints, and close()'s own messages come
        // before that line.
        ShowSession session(profile, options, err);
        session.open();
        body(session, folder);
        out << "station: " << what << " of " << profile.name << " " << printable(onTarget(options.target, session.describeTarget()))
            << " written to " << printable(file.string()) << "\n";
        return ExitOk;
    } catch (const NotAvailable& error) {
        // Tried before the general handler, so that this case ends with ExitUsage.
        err << "station: " << what << " not available: " << printableMessage(error.what()) << "\n";
        return ExitUsage;
    } catch (const std::exception& error) {
        err << "station: " << printableMessage(error.what()) << "\n";
        return ExitFailure;
    }
}

}  // namespace kvo::station
