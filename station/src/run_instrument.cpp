#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sdk/device_link.h"
#include "kvo/station/config_check.h"
#include "kvo/station/method_check.h"
#include "kvo/station/bstr.h"
#include "kvo/station/run_support.h"
#include "kvo/station/text.h"
#include "kvo/win/settings.h"
#include "run_session.h"

namespace kvo::station::run_detail {

namespace {

constexpr std::chrono::milliseconds kRetryPause{250};

}  // namespace

void Acquisition::prepareRegistry() {
    try {
        m_registry = std::make_unique<TemporaryRegistry>("kvo-station-run");
    } catch (const std::runtime_error& error) {
        throw RunFailure(error.what());
    }
}

void Acquisition::startInstrument() {
    m_port = m_options.port.value_or(m_profile.lanPort);
    if (m_options.target == RunTarget::Tcp) {
        m_host = m_options.host;
    } else if (m_options.target == RunTarget::Simulator) {
        try {
            SimulatorSettings settings;
            if (m_options.reportsFile) settings.emplace_back("reports", *m_options.reportsFile);
            m_sim = startBundledSimulator(m_profile, m_options.simAddress, settings);
        } catch (const std::runtime_error& error) {
            throw RunFailure(error.what());
        }
        m_host = m_sim.address;
    } else if (m_options.target == RunTarget::Serial) {
        struct stat st {};
        if (::stat(m_options.serialDevice.c_str(), &st) != 0)
            throw RunFailure("no serial device " + m_options.serialDevice + ": " +
                             std::generic_category().message(errno));
        const auto port = comPortFor(m_options.serialDevice);
        if (!port) throw RunFailure("every COM port (KVO_COM1-255) is mapped to another device already");
        m_comPort = *port;
        // The module opens COM n; the platform maps it to the device for
        // this process only.
        kvo::win::setSetting("KVO_COM" + std::to_string(m_comPort), m_options.serialDevice);
    }
}

void Acquisition::loadModule() {
    const std::string path = m_options.modulePath.value_or(defaultModulePath(m_profile));
    try {
        m_module = Module::load(path);
    } catch (const ModuleError& error) {
        throw RunFailure(error.what());
    }
    const HRESULT registered = m_module->registerServer();
    if (FAILED(registered))
        throw RunFailure("DllRegisterServer " + m_module->path() + ": " + hr(registered) + registryTrouble());
}

void Acquisition::createObjects() {
    for (const SubdeviceClass& cls : m_profile.subdevices) {
        m_objects.emplace_back();
        SubdeviceObject& object = m_objects.back();
        try {
            createStationObject(*m_module, cls, m_journal, object);
        } catch (const std::runtime_error& error) {
            throw RunFailure(error.what());
        }
        // Made through the class's own interface, so the object is one.
        if (cls.itf == SubdeviceInterface::Detector) object.detector = static_cast<IDetector*>(object.base);
        else if (cls.itf == SubdeviceInterface::Spectral) object.pda = static_cast<IPDA*>(object.base);
        else if (cls.itf == SubdeviceInterface::Pump) object.lc = static_cast<ILC*>(object.base);
    }
}

void Acquisition::attachDevice() {
    // Demo mode is the module's: set before the device exists, it starts on
    // the demo link and never opens a socket. The module takes the call only
    // with the station's root folder: the folder of the modules.
    Bstr root(widen(std::filesystem::path(m_module->path()).parent_path().string()));
    const HRESULT demo = master().base->SetDemo(m_options.target == RunTarget::Demo ? 1 : 0, root.get());
    if (FAILED(demo)) throw RunFailure("SetDemo: " + hr(demo));
    std::vector<StationObject*> objects;
    for (SubdeviceObject& object : m_objects) objects.push_back(&object);
    try {
        const std::vector<AttachedObject> attached = attachStationDevice(
            objects, kDevNo, m_options.configFile, [this](CKeyNode& rw) { return completeConfiguration(rw); },
            m_deviceAdded);
        for (std::size_t i = 0; i < m_objects.size(); ++i) m_objects[i].channelCount = attached[i].channels;
    } catch (const std::runtime_error& error) {
        throw RunFailure(error.what());
    }
}

// The connection the options name; answers, for a file the module refuses,
// what the file lacks against the module's own tree.
std::string Acquisition::completeConfiguration(CKeyNode& rw) {
    if (m_sim.comPort) {
        setSerialConnection(rw, m_profile, m_sim.comPort, std::nullopt);
    } else if (m_profile.simOnHid) {
        // A USB HID box is found by its ids; the bundled one, where the
        // configuration can name it, by its serial number too, so that no
        // other box attached is taken.
        CKeyNode* pipe = m_profile.hidPipeNode.empty() ? nullptr : rw.FindChild(m_profile.hidPipeNode.c_str());
        if (pipe && m_options.target == RunTarget::Simulator && !m_sim.hidSerial.empty())
            pipe->SetValue(m_profile.hidSerialKey.c_str(), m_sim.hidSerial.c_str());
    } else if (m_options.target == RunTarget::Tcp || m_options.target == RunTarget::Simulator) {
        setLanConnection(rw, m_profile, m_host, m_port);
    }
    if (m_options.target == RunTarget::Serial) setSerialConnection(rw, m_profile, m_comPort, m_options.baud);
    CKeyNode expected(L"Config");
    LONG count = -1;
    std::string mismatches;
    if (m_options.configFile && SUCCEEDED(master().base->GetConfig(kDevNo, reinterpret_cast<BYTE*>(&expected), &count)))
        if (const CKeyNode* own = expected.FindChild(L"RWConfig"))
            for (const std::string& line : keyTreeMismatches(rw, *own, ""))
                if (line.find("is not a key") == std::string::npos) mismatches += "\n  " + line;
    return mismatches;
}

void Acquisition::collectChannels() {
    for (SubdeviceObject& object : m_objects) {
        object.channels.clear();
        for (long ch = 0; ch < object.channelCount; ++ch) {
            Channel channel;
            channel.number = ch;
            Bstr name;
            if (SUCCEEDED(object.base->GetChannelName(kDevNo, ch, name.out())) && name.get())
                channel.name = bstrText(name.get());
            if (channel.name.empty()) channel.name = object.cls->name + " " + std::to_string(ch + 1);
            // The unit of the values as they come: the base unit scaled by
            // the factor that turns them into it.
            Bstr unit, axis;
            SHORT scalable = 0;
            double coefficient = 1.0;
            HRESULT united = E_FAIL;
            if (!object.detector && !object.pda) {
                // A collector's channel has no data of its own.
            } else if (object.detector) {
                united = object.detector->GetBaseUnitY(kDevNo, ch, unit.out(), axis.out(), &scalable, &coefficient);
            } else {
                united = object.pda->GetBaseUnitZ(kDevNo, ch, unit.out(), axis.out(), &scalable, &coefficient);
            }
            if (SUCCEEDED(united)) channel.unit = deliveredUnit(bstrText(unit.get()), coefficient);
            object.channels.push_back(std::move(channel));
        }
    }
    if (master().channels.empty()) throw RunFailure("the device has no " + master().cls->name + " channel");
}

void Acquisition::loadMethodFile() {
    if (!m_options.methodFile) return;
    try {
        m_methodTree = readMethodFile(*m_options.methodFile, m_profile.name);
    } catch (const std::runtime_error& error) {
        throw RunFailure(error.what());
    }
}

HRESULT Acquisition::start(long code) {
    // One device whose subdevices run together: the code goes to the master
    // channel and the device passes it on to every subdevice.
    return master().base->Start(kDevNo, master().channels.front().number, code);
}

void Acquisition::failUnreached(const std::string& detail) const {
    throw RunFailure("no instrument answered at " + describeTarget() + (detail.empty() ? "" : ": " + detail));
}

void Acquisition::openInstrument() {
    const HRESULT opened = start(CONTROL_INSTRUMENT_OPENED);
    if (FAILED(opened)) throw RunFailure("opening the instrument failed: Start " + hr(opened));
    m_opened = true;
    m_recorder->setProvisionalZero(m_journal.elapsedSeconds());
}

// Until the instrument is heard from (its status or data), or its link
// failed: a refused or timed-out connection is told once, in words; the
// runtime would only retry it every 2 s.
void Acquisition::waitForInstrument() {
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    std::uint64_t failuresSeen = kvo::sdk::lastFailedExchange(kDevNo).serial;
    // The last attempt that failed on a reply it could not read, and that reply.
    std::optional<kvo::sdk::FailedExchange> unreadable;
    auto notIdentified = [&](const kvo::sdk::FailedExchange& failure) {
        return RunFailure("the instrument at " + describeTarget() +
                          " could not be identified: " + kvo::sdk::describeFailedExchange(failure));
    };
    while (std::chrono::steady_clock::now() < deadline) {
        absorbEvents();
        // An instrument that refused its identification refuses it at each
        // reconnection: told now, not after the run waited for its data. A
        // reply that could not be read may be one the line damaged: the
        // connection is made again, and the same reply unreadable twice in a
        // row is the instrument's own answer.
        if (!m_heard && kvo::sdk::connectionAttemptFailed(kDevNo)) {
            const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(kDevNo);
            if (failure.serial > failuresSeen) {
                failuresSeen = failure.serial;
                if (failure.kind == kvo::sdk::FailedExchange::Kind::Refused) throw notIdentified(failure);
                if (failure.kind == kvo::sdk::FailedExchange::Kind::Unreadable) {
                    if (unreadable && unreadable->command == failure.command) throw notIdentified(failure);
                    stationRecord("the instrument's identification failed on an unreadable reply (" +
                                  kvo::sdk::describeFailedExchange(failure) + "); the connection is made again");
                    unreadable = failure;
                } else {
                    unreadable.reset();
                }
            }
        }
        // A connection that could not be made at all is final; one that
        // broke while the instrument identified itself is made again, as in
        // a run, until the wait is over: an instrument restarted then is
        // refused for a moment and back.
        const unsigned long system = m_sinks->lastLinkSystemError();
        if (!m_unreached.empty() && !m_heard && !m_linkWasMade && isConnectFailure(system))
            failUnreached(linkFailureWords(system));
        // A collector reports no status of its own accord: it is asked. A
        // pump's measured pressure shows that its status was read (asking a
        // pump to test its link would identify it again on this thread, beside
        // the connection's own identification); in demo mode there is no pump
        // to wait for.
        if (m_collector && !m_heard &&
            master().base->TestConnect(kDevNo, master().channels.front().number) == S_OK)
            m_heard = true;
        if (m_pump && !m_heard &&
            (m_options.target == RunTarget::Demo ||
             pumpMeasures(master().lc, kDevNo, master().channels.front().number)))
            m_heard = true;
        // A module that simulates no data in demo mode may never tell of its
        // simulated instrument (an UlmarDAD's demo lamp stays as it is):
        // there is no instrument to wait for either.
        if (m_options.target == RunTarget::Demo && !m_profile.demoSendsData) m_heard = true;
        // A signal box reports nothing until a signal is open or an input
        // changes: its link test (the box identified on its pipe) is asked.
        if (m_signalBox && !m_heard &&
            master().base->TestConnect(kDevNo, master().channels.front().number) == S_OK)
            m_heard = true;
        // A thermostat is heard from by its first status read.
        if (m_thermostat && !m_heard) {
            if (!m_thermostatInfo) openThermostatSignals();
            if (readThermostat(false)) m_heard = true;
        }
        if (m_heard || StopSignals::requested()) return;
        // Woken by the instrument's first event, not a fixed step: the method
        // goes as soon as it is heard from. The bound keeps a stop request seen.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        m_journal.waitForRecords(std::clamp(left, std::chrono::milliseconds(0), kStopCheck));
    }
    if (!m_heard && unreadable && !StopSignals::requested()) throw notIdentified(*unreadable);
    if (!m_heard && m_linkWasMade && !StopSignals::requested())
        throw RunFailure("the instrument at " + describeTarget() +
                         " stopped answering during its identification and was not back within " +
                         std::to_string(kConnectWait.count()) + " s" +
                         (m_lastBreak.empty() ? std::string() : " (" + m_lastBreak + ")"));
    if (!m_unreached.empty()) {
        const unsigned long system = m_sinks->lastLinkSystemError();
        failUnreached(system ? linkFailureWords(system) : m_unreached);
    }
    if (!m_heard && !StopSignals::requested())
        stationRecord("no word from the instrument within " + std::to_string(kConnectWait.count()) +
                      " s; the method goes as it is");
}

// The module's own check runs on each channel's method before it is set,
// and on the method in force after: its messages name each refused value.
void Acquisition::checkAndSetMethods() {
    // What in a method file the module's own method does not find in it:
    // a key missing, a value of another kind or size.
    // The module's own method of the channel, and what of `node` compares
    // with it: a pump channel keeps its methods behind ILC, and a method
    // node holds what it saves in the specific part's child.
    auto ownMethod = [&](SubdeviceObject& object, const Channel& channel, const CKeyNode& node, CKeyNode& own) {
        LONG count = -1;
        const CKeyNode* compared = &node;
        if (object.lc) compared = node.FindChild(kPumpSpecificChild);
        const HRESULT got =
            object.lc ? object.lc->GetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(&own), &count, 0)
                      : object.base->GetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(&own), &count);
        return SUCCEEDED(got) ? compared : nullptr;
    };
    auto mismatches = [&](SubdeviceObject& object, const Channel& channel, const CKeyNode& node) {
        std::string reasons;
        CKeyNode own(L"Method");
        if (const CKeyNode* compared = ownMethod(object, channel, node, own))
            for (const std::string& line : keyTreeMismatches(*compared, own, object.cls->name))
                // Keys the module does not know were told before its check.
                if (line.find("is not a key") == std::string::npos) reasons += "\n  " + line;
        return reasons;
    };
    // The file's keys against the module's method as the module builds it
    // (before any channel took the file's), once per method: what it could
    // not take stops the run, what it passes over or fills in with its own
    // value is told, also when quiet (it changes what runs), and the method goes.
    auto compareKeys = [&](SubdeviceObject& object, const CKeyNode& node) {
        CKeyNode own(L"Method");
        const CKeyNode* compared = ownMethod(object, object.channels.front(), node, own);
        if (!compared) return;
        const MethodKeyCheck keys =
            checkMethodKeys(*compared, own, object.cls->name, m_profile.name, moduleTitle(m_profile.moduleFile));
        const std::string file =
            m_options.methodFile ? printable(*m_options.methodFile) : std::string("the station gave");
        if (!keys.refusal.empty()) throw RunFailure("cannot use the method " + file + ": " + keys.refusal);
        if (keys.refused.size() == 1) throw RunFailure("cannot use the method " + file + ": " + keys.refused.front());
        if (!keys.refused.empty()) {
            std::string lines;
            for (const std::string& line : keys.refused) lines += "\n  " + line;
            throw RunFailure("cannot use the method " + file + ":" + lines);
        }
        for (const std::string& line : keys.told) {
            m_err << "station: " << line << "\n";
            stationRecord(line);
        }
    };
    // A serial line's rate bounds the data a method may ask for, and the
    // module says so in its words ("... not supported by actual baudrate
    // 115200"): the refusal names the rates of the instrument's line that
    // carry the method (`method`, the one checked), and what else mends it.
    auto lineRateHint = [&](const std::string& refusal, const CKeyNode* method) {
        std::string lower = refusal;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (m_options.target != RunTarget::Serial || lower.find("baud") == std::string::npos) return std::string();
        long rate = m_options.baud.value_or(0);
        CKeyNode config(L"Config");
        LONG count = -1;
        if (!m_options.baud && SUCCEEDED(master().base->GetConfig(kDevNo, reinterpret_cast<BYTE*>(&config), &count)))
            if (const CKeyNode* rw = config.FindChild(L"RWConfig"))
                if (const CKeyNode* pipe = rw->FindChild(m_profile.serialPipeNode.c_str()))
                    pipe->GetValue(m_profile.baudKey.c_str(), &rate);
        std::vector<long> carrying;
        for (long offered : m_profile.serialLineRates.empty() ? serialBaudRates() : m_profile.serialLineRates)
            if (offered > rate && (!method || !m_profile.lineCarries || m_profile.lineCarries(offered, *method)))
                carrying.push_back(offered);
        const std::string now = rate > 0 ? " (now " + std::to_string(rate) + " Bd)" : std::string();
        std::string hint;
        if (carrying.empty()) {
            hint = "\n  no rate of the instrument's serial line carries it" + now;
        } else {
            std::string list;
            for (std::size_t i = 0; i < carrying.size(); ++i)
                list += (i == 0 ? "" : i + 1 == carrying.size() ? " or " : ", ") + std::to_string(carrying[i]);
            hint = "\n  a faster serial line" + now + " carries it: use --baud " + list +
                   ", the rate the instrument is set to";
        }
        if (!m_profile.lessDataOnTheLine.empty())
            hint += (carrying.empty() ? "; ask less of it: " : "\n  or ask less of the line: ") +
                    m_profile.lessDataOnTheLine;
        return hint;
    };
    // The method a check looked at: the file's node, or the module's method in force.
    CKeyNode inForce(L"Method");
    auto checkedMethod = [&](SubdeviceObject& object, const Channel& channel, const CKeyNode* node) -> const CKeyNode* {
        if (node || object.lc) return node;
        LONG count = -1;
        return SUCCEEDED(object.base->GetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(&inForce), &count))
                   ? &inForce
                   : nullptr;
    };
    auto check = [&](SubdeviceObject& object, const Channel& channel, CKeyNode* node) {
        const ModuleMethodCheck checked =
            checkMethodWithModule(object.base, kDevNo, channel.number, reinterpret_cast<BYTE*>(node));
        if (checked.passedWithRemarks() && !m_options.quiet) m_err << methodRemarksText(checked, channel.name);
        if (checked.refused())
            throw RunFailure(methodRefusalText(checked, channel.name, m_options.methodFile) +
                             // The check's own words, then what of the file the module's
                             // method does not find.
                             (node ? mismatches(object, channel, *node) : std::string()) +
                             lineRateHint(checked.lines, checkedMethod(object, channel, node)));
    };
    if (m_pump) m_pumpMethod = pumpMethod(master());
    bool perClass = false;
    if (m_methodTree && !m_pump)
        for (const SubdeviceObject& object : m_objects)
            if (m_methodTree->FindChild(widen(object.cls->name).c_str())) perClass = true;
    auto nodeOf = [&](const SubdeviceObject& object) -> CKeyNode* {
        if (object.lc) return m_pumpMethod.get();
        if (!m_methodTree) return nullptr;
        return perClass ? m_methodTree->FindChild(widen(object.cls->name).c_str())
                        : (&object == &master() ? m_methodTree.get() : nullptr);
    };
    if (m_methodTree)
        for (SubdeviceObject& object : m_objects)
            if (CKeyNode* node = nodeOf(object); node && !object.channels.empty()) compareKeys(object, *node);
    for (SubdeviceObject& object : m_objects) {
        CKeyNode* node = nodeOf(object);
        for (const Channel& channel : object.channels) {
            if (node) {
                check(object, channel, node);
                // A pump channel takes the method in the station's solvent
                // order, which is its own: channel n delivers column n.
                const HRESULT set =
                    object.lc ? object.lc->SetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(node), -1,
                                                     channel.number)
                              : object.base->SetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(node), -1);
                if (FAILED(set))
                    throw RunFailure("the module could not load the method of " + channel.name + " from " +
                                     (m_options.methodFile ? printable(*m_options.methodFile) : std::string("the station")) +
                                     ": SetMethod " + hr(set) + mismatches(object, channel, *node));
            }
            check(object, channel, nullptr);
        }
    }
    if (m_pump) keepPumpGradient();
}

HRESULT Acquisition::startAcrossLinkLoss(long code, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    for (;;) {
        const std::uint64_t before = kvo::sdk::lastFailedExchange(kDevNo).serial;
        const std::size_t breaks = m_breaks;
        const HRESULT result = start(code);
        absorbEvents();
        if (SUCCEEDED(result) || StopSignals::requested()) return result;
        // An instrument restarted at this moment is refused or silent for a
        // moment and back: the step goes again, as a run's reconnection does.
        // What the instrument answered (a refusal, an error) is final.
        const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(kDevNo);
        const bool lost = (failure.serial > before && failure.kind == kvo::sdk::FailedExchange::Kind::LinkLost) ||
                          m_breaks != breaks || kvo::sdk::connectionAttemptFailed(kDevNo);
        if (!lost) return result;
        if (std::chrono::steady_clock::now() >= deadline)
            throw RunFailure("the module could not " + std::string(what) + ": the instrument at " + describeTarget() +
                             " stopped answering and was not back within " + std::to_string(kConnectWait.count()) +
                             " s" + (m_lastBreak.empty() ? std::string() : " (" + m_lastBreak + ")"));
        std::this_thread::sleep_for(kRetryPause);
    }
}

std::string exchangeFailureSince(std::uint64_t since) {
    const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(kDevNo);
    return failure.serial > since ? kvo::sdk::describeFailedExchange(failure) : std::string();
}

void Acquisition::sendMethods() {
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    const std::uint64_t before = kvo::sdk::lastFailedExchange(kDevNo).serial;
    auto answeredNo = [&] {
        const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(kDevNo);
        return failure.serial > before && (failure.kind == kvo::sdk::FailedExchange::Kind::Refused ||
                                           failure.kind == kvo::sdk::FailedExchange::Kind::Unreadable);
    };
    std::string refused, refusedChannel;
    for (;;) {
        refused.clear();
        for (SubdeviceObject& object : m_objects) {
            for (const Channel& channel : object.channels) {
                const HRESULT sent = object.base->SendMethod(kDevNo, channel.number);
                if (sent != S_OK && refused.empty()) {
                    refusedChannel = channel.name;
                    refused = channel.name + " (" + hr(sent) + ")";
                }
            }
        }
        absorbEvents();
        if (refused.empty() || StopSignals::requested()) return;
        // An instrument that said no says it again: the transfer is over.
        if (answeredNo()) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kRetryPause);
    }
    const std::string failed = exchangeFailureSince(before);
    // A refusal is an answer: only silence means no instrument is there.
    if (!m_heard && !answeredNo())
        failUnreached("the method could not be sent to " + refused + (failed.empty() ? "" : ": " + failed));
    if (!failed.empty()) throw RunFailure("the method of " + refusedChannel + " was not sent: " + failed);
    if (!m_noReplyText.empty())
        throw RunFailure("the method of " + refusedChannel + " was not sent: the instrument did not answer in time (" +
                         m_noReplyText + ")");
    throw RunFailure("the instrument refused the method of " + refused);
}

}  // namespace kvo::station::run_detail
