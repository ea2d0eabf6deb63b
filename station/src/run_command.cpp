#include "kvo/station/run_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "KvoHost_h.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/model_registry.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/module.h"
#include "kvo/station/run_output.h"
#include "kvo/station/show_session.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

constexpr long kDevNo = 1;
// How long the instrument may take from opening to accepting the method:
// the module connects (5 s connect time-out) and identifies it first.
constexpr std::chrono::seconds kConnectWait{12};
constexpr std::chrono::milliseconds kRetryPause{250};
constexpr std::chrono::seconds kUnloadWait{5};
// One GetData call's capacity; a channel's backlog is read in several.
constexpr long kReadCapacity = 1 << 16;
// Reads per channel and pass: bounds a pass even if a module kept answering.
constexpr int kMaxReadsPerPass = 4096;
// Error codes of a TCP link failing (connect, send, receive, closed).
constexpr long kLinkErrorFirst = 1040;
constexpr long kLinkErrorLast = 1049;
constexpr double kLinkLossGraceSeconds = 1.0;

class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string hr(HRESULT code) { return hresultText(code); }

// A BSTR owned for one call.
class Bstr {
public:
    explicit Bstr(const std::wstring& text = L"") : m_b(SysAllocString(text.c_str())) {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_b; }
    BSTR* out() {
        SysFreeString(m_b);
        m_b = nullptr;
        return &m_b;
    }

private:
    BSTR m_b;
};

struct Channel {
    long number = 0;
    ChannelTrace trace;
    // The runtime marks the run's start and end in a channel's data with a
    // NaN point each; what lies outside the marks belongs to no run.
    bool startMarkSeen = false;
    bool endMarkSeen = false;
    double rate = 0.0;  // samples (or spectra) per second, as the module answers
    // Spectra of the spectral channel.
    std::vector<double> wavelengths;
    std::vector<std::vector<double>> spectra;
};

struct SubdeviceObject : StationObject {
    // The object's own interface (the same object as `base`).
    IDetector* detector = nullptr;
    IPDA* pda = nullptr;
    long attached = 0;  // channels attached with AddDev
    std::vector<Channel> channels;
};

// Samples read after the run started. A NaN before any sample is the start
// mark: what came before it was measured before the injection. A NaN after
// the run ended is the end mark. A NaN inside the run is a gap and keeps its
// row, so that the rows after it keep their times.
void appendSamples(Channel& channel, const double* values, long count, bool runEnded) {
    for (long i = 0; i < count; ++i) {
        const double v = values[i];
        if (channel.endMarkSeen) return;
        if (std::isnan(v)) {
            if (!channel.startMarkSeen) {
                channel.startMarkSeen = true;
                channel.trace.values.clear();
                continue;
            }
            if (runEnded) {
                channel.endMarkSeen = true;
                return;
            }
        }
        channel.trace.values.push_back(v);
    }
}

// The same marks in a spectral channel are blocks of NaN points alone.
void appendSpectrum(Channel& channel, const double* values, long count, bool runEnded) {
    if (channel.endMarkSeen) return;
    if (std::all_of(values, values + count, [](double v) { return std::isnan(v); })) {
        if (!channel.startMarkSeen) {
            channel.startMarkSeen = true;
            channel.spectra.clear();
            return;
        }
        if (runEnded) {
            channel.endMarkSeen = true;
            return;
        }
    }
    channel.spectra.emplace_back(values, values + count);
}

std::string describeTarget(const RunOptions& options, const std::string& host, std::uint16_t port) {
    switch (options.target) {
    case RunTarget::Demo: return "demo mode";
    case RunTarget::Simulator: return "the bundled simulator at " + host + ":" + std::to_string(port);
    case RunTarget::Tcp: return host + ":" + std::to_string(port);
    }
    return {};
}

class Acquisition {
public:
    Acquisition(const RunOptions& options, const ModelProfile& profile, std::ostream& out, std::ostream& err)
        : m_options(options), m_profile(profile), m_out(out), m_err(err) {}
    ~Acquisition() { shutDown(); }

    int run();

private:
    void prepareRegistry();
    void startInstrument();
    void loadModule();
    void createObjects();
    void attachDevice();
    void applyConfiguration();
    void collectChannels();
    void applyMethodFile();
    void openAndSendMethod();
    void acquire();
    void readAll(bool keep);
    void readDetector(SubdeviceObject& object, Channel& channel, bool keep);
    void readSpectra(SubdeviceObject& object, Channel& channel, bool keep);
    HRESULT start(long code);
    void checkLink(double runStartSeconds) const;
    void writeOutputs(const std::filesystem::path& dir);
    void progress(double seconds, bool last);
    void shutDown();

    SubdeviceObject& master() { return m_objects.front(); }
    std::size_t sampleCount() const;
    std::size_t spectrumCount() const;

    const RunOptions& m_options;
    const ModelProfile& m_profile;
    std::ostream& m_out;
    std::ostream& m_err;

    std::unique_ptr<TemporaryRegistry> m_registry;
    BundledSimulator m_sim;
    std::string m_host;
    std::uint16_t m_port = 0;
    std::unique_ptr<Module> m_module;
    EventJournal m_journal;
    std::vector<SubdeviceObject> m_objects;
    bool m_opened = false;
    bool m_deviceAdded = false;
    std::vector<double> m_buffer;
    double m_runStart = 0.0;
    bool m_runEnded = false;
    // When a data read last brought samples (journal time): modules need
    // not announce every block with a data event.
    double m_lastSampleSeconds = -1.0;
};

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
        m_sim = startBundledSimulator(m_profile, m_options.simAddress);
        m_host = m_sim.address;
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
    if (FAILED(registered)) throw RunFailure("DllRegisterServer " + m_module->path() + ": " + hr(registered));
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
        else object.pda = static_cast<IPDA*>(object.base);
    }
}

void Acquisition::attachDevice() {
    // Demo mode is the module's: set before the device exists, it starts on
    // the demo link and never opens a socket. The module takes the call only
    // with the station's root folder: the folder of the modules.
    Bstr root(widen(std::filesystem::path(m_module->path()).parent_path().string()));
    const HRESULT demo = master().base->SetDemo(m_options.target == RunTarget::Demo ? 1 : 0, root.get());
    if (FAILED(demo)) throw RunFailure("SetDemo: " + hr(demo));
    // The master alone makes the device. The other classes are attached
    // once the configuration says which channels exist: attaching a class
    // the device has no channel of would make one.
    const HRESULT added = master().base->AddDev(kDevNo, -1);
    if (FAILED(added)) throw RunFailure("AddDev of the " + master().cls->name + " object: " + hr(added));
    master().attached = 1;
    m_deviceAdded = true;
    const HRESULT cookie = master().base->SetErrorCookie(kDevNo, 0, static_cast<LONG>(master().errorsCookie));
    if (FAILED(cookie)) throw RunFailure("SetErrorCookie: " + hr(cookie));
}

void Acquisition::applyConfiguration() {
    std::unique_ptr<CKeyNode> fileTree;
    CKeyNode current(L"Config");
    CKeyNode* rw = nullptr;
    try {
        rw = userConfiguration(master().base, kDevNo, m_options.configFile, fileTree, current);
        if (m_options.target != RunTarget::Demo) setLanConnection(*rw, m_profile, m_host, m_port);
    } catch (const std::runtime_error& error) {
        throw RunFailure(error.what());
    }
    const HRESULT applied = master().base->SetConfig(kDevNo, reinterpret_cast<BYTE*>(rw), -1);
    if (FAILED(applied)) throw RunFailure("the module refused the configuration: SetConfig " + hr(applied));
}

void Acquisition::collectChannels() {
    for (SubdeviceObject& object : m_objects) {
        object.channels.clear();
        LONG count = 0;
        if (FAILED(object.base->get_ChannelCount(kDevNo, &count)) || count <= 0) continue;
        // One AddDev per channel, as the station attaches each channel the
        // user set up: each binds the events of one more channel. A channel
        // the configuration already bound answers a refusal, which is fine.
        for (; object.attached < count; ++object.attached) object.base->AddDev(kDevNo, -1);
        for (long ch = 0; ch < count; ++ch) {
            Channel channel;
            channel.number = ch;
            object.base->SetCookie(kDevNo, ch, static_cast<LONG>(object.eventsCookie));
            Bstr name;
            if (SUCCEEDED(object.base->GetChannelName(kDevNo, ch, name.out())) && name.get())
                channel.trace.name = bstrText(name.get());
            if (channel.trace.name.empty()) channel.trace.name = object.cls->name + " " + std::to_string(ch + 1);
            Bstr unit, axis;
            SHORT scalable = 0;
            double coefficient = 1.0;
            double rate = 0.0;
            if (object.detector) {
                if (SUCCEEDED(object.detector->GetBaseUnitY(kDevNo, ch, unit.out(), axis.out(), &scalable, &coefficient)))
                    channel.trace.unit = bstrText(unit.get());
                if (SUCCEEDED(object.detector->GetRate(kDevNo, ch, &rate))) channel.rate = rate;
            } else {
                if (SUCCEEDED(object.pda->GetBaseUnitZ(kDevNo, ch, unit.out(), axis.out(), &scalable, &coefficient)))
                    channel.trace.unit = bstrText(unit.get());
                if (SUCCEEDED(object.pda->GetRate(kDevNo, ch, &rate))) channel.rate = rate;
            }
            object.channels.push_back(std::move(channel));
        }
    }
    if (master().channels.empty()) throw RunFailure("the device has no " + master().cls->name + " channel");
}

void Acquisition::applyMethodFile() {
    if (!m_options.methodFile) return;
    std::unique_ptr<CKeyNode> tree;
    try {
        tree = kvo::base::loadKeyTreeFile(*m_options.methodFile);
    } catch (const std::exception& error) {
        throw RunFailure(std::string("cannot read the method: ") + error.what());
    }
    // A method file holds one child per subdevice class ("Detector", ...);
    // a file without any is the master class's method.
    bool perClass = false;
    for (const SubdeviceObject& object : m_objects)
        if (tree->FindChild(widen(object.cls->name).c_str())) perClass = true;
    for (SubdeviceObject& object : m_objects) {
        CKeyNode* node = perClass ? tree->FindChild(widen(object.cls->name).c_str())
                                  : (&object == &master() ? tree.get() : nullptr);
        if (!node) continue;
        for (const Channel& channel : object.channels) {
            const HRESULT set = object.base->SetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(node), -1);
            if (FAILED(set))
                throw RunFailure("the module refused the method of " + channel.trace.name + ": SetMethod " + hr(set));
        }
    }
}

HRESULT Acquisition::start(long code) {
    // One device whose subdevices run together: the code goes to the master
    // channel and the device passes it on to every subdevice.
    return master().base->Start(kDevNo, master().channels.front().number, code);
}

void Acquisition::openAndSendMethod() {
    const HRESULT opened = start(CONTROL_INSTRUMENT_OPENED);
    if (FAILED(opened)) throw RunFailure("opening the instrument failed: Start " + hr(opened));
    m_opened = true;
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    std::string refused;
    for (;;) {
        refused.clear();
        for (SubdeviceObject& object : m_objects) {
            for (const Channel& channel : object.channels) {
                const HRESULT sent = object.base->SendMethod(kDevNo, channel.number);
                if (sent != S_OK && refused.empty()) refused = channel.trace.name + " (" + hr(sent) + ")";
            }
        }
        if (refused.empty()) return;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kRetryPause);
    }
    bool heard = false;
    for (const EventRecord& r : m_journal.records())
        if (r.kind == EventKind::Data || r.kind == EventKind::State) heard = true;
    if (!heard)
        throw RunFailure("no instrument answered at " + describeTarget(m_options, m_host, m_port) +
                         "; the method could not be sent to " + refused);
    throw RunFailure("the instrument refused the method of " + refused);
}

void Acquisition::readDetector(SubdeviceObject& object, Channel& channel, bool keep) {
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        LONG count = kReadCapacity;
        const HRESULT read = object.detector->GetData(kDevNo, channel.number, m_buffer.data(), &count);
        if (FAILED(read) || count <= 0) return;
        count = std::min<LONG>(count, kReadCapacity);
        // The run marks are no samples: the end mark comes without the link.
        if (std::any_of(m_buffer.begin(), m_buffer.begin() + count, [](double v) { return !std::isnan(v); }))
            m_lastSampleSeconds = m_journal.elapsedSeconds();
        if (keep) appendSamples(channel, m_buffer.data(), count, m_runEnded);
    }
}

void Acquisition::readSpectra(SubdeviceObject& object, Channel& channel, bool keep) {
    LONG first = 0, last = 0;
    double step = 0.0;
    if (SUCCEEDED(object.pda->GetSpectrumRange(kDevNo, channel.number, &first, &last, &step)) && step > 0.0 &&
        last >= first) {
        const auto points = static_cast<std::size_t>(std::floor((last - first) / step + 1e-9)) + 1;
        if (points <= static_cast<std::size_t>(kReadCapacity) && points != channel.wavelengths.size()) {
            channel.wavelengths.clear();
            for (std::size_t i = 0; i < points; ++i) channel.wavelengths.push_back(first + step * static_cast<double>(i));
        }
    }
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        LONG count = kReadCapacity;
        const HRESULT read = object.pda->GetSpectrumData(kDevNo, channel.number, m_buffer.data(), &count);
        if (FAILED(read) || count <= 0) return;
        count = std::min<LONG>(count, kReadCapacity);
        if (keep) appendSpectrum(channel, m_buffer.data(), count, m_runEnded);
    }
}

void Acquisition::readAll(bool keep) {
    for (SubdeviceObject& object : m_objects)
        for (Channel& channel : object.channels) {
            if (object.detector) readDetector(object, channel, keep);
            else readSpectra(object, channel, keep);
        }
}

std::size_t Acquisition::sampleCount() const {
    std::size_t n = 0;
    for (const SubdeviceObject& object : m_objects)
        if (object.detector)
            for (const Channel& channel : object.channels) n = std::max(n, channel.trace.values.size());
    return n;
}

std::size_t Acquisition::spectrumCount() const {
    std::size_t n = 0;
    for (const SubdeviceObject& object : m_objects)
        if (object.pda)
            for (const Channel& channel : object.channels) n += channel.spectra.size();
    return n;
}

void Acquisition::progress(double seconds, bool last) {
    if (m_options.quiet) return;
    std::ostringstream line;
    line << std::fixed << std::setprecision(1) << "\rrun " << std::min(seconds, m_options.seconds) << "/"
         << m_options.seconds << " s  samples " << sampleCount() << "  spectra " << spectrumCount() << "  errors "
         << m_journal.errorCount() << "   ";
    m_out << line.str();
    if (last) m_out << "\n";
    m_out.flush();
}

void Acquisition::acquire() {
    m_buffer.assign(static_cast<std::size_t>(kReadCapacity), 0.0);
    const HRESULT prepared = start(CONTROL_INIT_RUN);
    if (FAILED(prepared)) throw RunFailure("the module could not prepare the run: Start " + hr(prepared));
    const HRESULT ready = start(CONTROL_READY_CHECK);
    if (FAILED(ready)) m_err << "station: ready check: " << hr(ready) << "; the run goes on\n";
    // What arrived before the injection belongs to no run.
    readAll(false);
    const HRESULT started = start(CONTROL_RUN_START);
    if (FAILED(started)) throw RunFailure("the run did not start: Start " + hr(started));
    m_runStart = m_journal.elapsedSeconds();
    double lastProgress = -1.0;
    for (;;) {
        const double elapsed = m_journal.elapsedSeconds() - m_runStart;
        if (elapsed >= m_options.seconds) break;
        const auto left = std::chrono::duration<double>(m_options.seconds - elapsed);
        m_journal.waitForData(std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(200), std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                                                std::chrono::milliseconds(1)));
        readAll(true);
        if (elapsed - lastProgress >= 0.5) {
            progress(elapsed, false);
            lastProgress = elapsed;
        }
    }
    const HRESULT ended = start(CONTROL_RUN_END);
    m_runEnded = true;
    if (FAILED(ended)) m_err << "station: run end: " << hr(ended) << "\n";
    readAll(true);
    progress(m_options.seconds, true);
}

// A link error that no data followed means the run lost its instrument.
void Acquisition::checkLink(double runStartSeconds) const {
    double lastLinkError = -1.0;
    double lastData = m_lastSampleSeconds;
    std::string message;
    for (const EventRecord& r : m_journal.records()) {
        if (r.kind == EventKind::Error && r.code >= kLinkErrorFirst && r.code <= kLinkErrorLast &&
            r.seconds >= runStartSeconds) {
            lastLinkError = r.seconds;
            message = r.text;
        }
        if (r.kind == EventKind::Data) lastData = std::max(lastData, r.seconds);
    }
    // Samples measured before the loss may still be read just after it is
    // reported; a link that came back brings new ones only after a reconnect,
    // which takes longer than this.
    if (lastLinkError >= 0.0 && lastData < lastLinkError + kLinkLossGraceSeconds)
        throw RunFailure("lost the connection to " + describeTarget(m_options, m_host, m_port) +
                         (message.empty() ? std::string() : ": " + message));
}

void Acquisition::writeOutputs(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw RunFailure("cannot make the output folder " + dir.string() + ": " + ec.message());

    Chromatogram chromatogram;
    SpectraSeries spectra;
    bool spectral = false;
    for (SubdeviceObject& object : m_objects) {
        for (Channel& channel : object.channels) {
            if (object.detector) {
                if (chromatogram.samplePeriodSeconds <= 0.0 && channel.rate > 0.0)
                    chromatogram.samplePeriodSeconds = 1.0 / channel.rate;
                chromatogram.channels.push_back(channel.trace);
            } else if (!spectral) {
                spectral = true;
                spectra.periodSeconds = channel.rate > 0.0 ? 1.0 / channel.rate : 0.0;
                spectra.wavelengthsNm = channel.wavelengths;
                spectra.spectra = channel.spectra;
            }
        }
    }
    auto writeFile = [&](const std::string& name, auto&& writer) {
        std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
        writer(file);
        file.flush();
        if (!file) throw RunFailure("cannot write " + (dir / name).string());
    };
    writeFile("chromatogram.csv", [&](std::ostream& o) { writeChromatogramCsv(o, chromatogram); });
    if (spectral) writeFile("spectra.csv", [&](std::ostream& o) { writeSpectraCsv(o, spectra); });
    writeFile("events.log", [&](std::ostream& o) { writeEventsLog(o, m_journal.records()); });
    if (!writeChromatogramPng(dir / "chromatogram.png", chromatogram))
        m_err << "station: could not draw " << (dir / "chromatogram.png").string() << "\n";
}

void Acquisition::shutDown() {
    if (m_opened && !m_objects.empty() && !master().channels.empty()) start(CONTROL_INSTRUMENT_CLOSING);
    m_opened = false;
    if (m_deviceAdded && !m_objects.empty()) master().base->DelDev(kDevNo);
    m_deviceAdded = false;
    for (SubdeviceObject& object : m_objects) {
        object.detector = nullptr;
        object.pda = nullptr;
        releaseStationObject(object);
    }
    m_objects.clear();
    if (m_module && !m_module->unloadWhenIdle(kUnloadWait)) {
        m_err << "station: " << m_module->path() << " still busy at the end; left loaded\n";
        m_module->abandon();
    }
    m_module.reset();
    if (m_sim.endpoint) m_sim = BundledSimulator();
    m_registry.reset();
}

int Acquisition::run() {
    const std::filesystem::path dir = m_options.outDir.value_or(defaultRunFolderName());
    try {
        prepareRegistry();
        startInstrument();
        loadModule();
        createObjects();
        attachDevice();
        applyConfiguration();
        collectChannels();
        applyMethodFile();
        m_out << "station: " << m_profile.name << " on " << describeTarget(m_options, m_host, m_port) << ", "
              << m_options.seconds << " s into " << dir.string() << "\n";
        openAndSendMethod();
        acquire();
        writeOutputs(dir);
        checkLink(m_runStart);
        if (sampleCount() == 0)
            throw RunFailure("no data arrived from " + describeTarget(m_options, m_host, m_port));
    } catch (const RunFailure& failure) {
        m_err << "station: " << failure.what() << "\n";
        // Whatever was received is kept for the diagnosis.
        if (!m_journal.records().empty()) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            std::ofstream log(dir / "events.log", std::ios::binary | std::ios::trunc);
            writeEventsLog(log, m_journal.records());
        }
        shutDown();
        return 1;
    } catch (const std::exception& error) {
        m_err << "station: " << error.what() << "\n";
        shutDown();
        return 1;
    }
    shutDown();
    m_out << "station: run complete: " << (dir / "chromatogram.csv").string() << "\n";
    return 0;
}

}  // namespace

BundledSimulator::BundledSimulator() = default;
BundledSimulator::BundledSimulator(BundledSimulator&&) noexcept = default;
BundledSimulator& BundledSimulator::operator=(BundledSimulator&&) noexcept = default;
BundledSimulator::~BundledSimulator() = default;

BundledSimulator startBundledSimulator(const ModelProfile& profile, const std::optional<std::string>& address,
                                       const SimulatorSettings& settings) {
    auto make = [&](const std::string& host) {
        auto model = kvo::sim::ModelRegistry::instance().create(profile.simModel);
        if (!model) throw std::runtime_error("no simulator for " + profile.name);
        for (const auto& [key, value] : settings) {
            try {
                model->setOption(key, value);
            } catch (const std::invalid_argument& error) {
                throw std::runtime_error(std::string("simulator setting ") + key + "=" + value + ": " + error.what());
            }
        }
        BundledSimulator sim;
        sim.endpoint = std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), host, profile.lanPort);
        sim.address = host;
        return sim;
    };
    if (address) {
        try {
            return make(*address);
        } catch (const std::system_error& error) {
            throw std::runtime_error("cannot start the simulator on " + *address + ":" +
                                     std::to_string(profile.lanPort) + ": " + error.what());
        }
    }
    constexpr int kFirst = 200, kLast = 254;
    const int span = kLast - kFirst + 1;
    const int offset = static_cast<int>(getpid() % span);
    for (int i = 0; i < span; ++i) {
        const std::string host = "127.0.0." + std::to_string(kFirst + (offset + i) % span);
        try {
            return make(host);
        } catch (const std::system_error&) {
            // Taken by another run: try the next address.
        }
    }
    throw std::runtime_error("no free loopback address for the simulator in 127.0.0." + std::to_string(kFirst) + "-" +
                             std::to_string(kLast));
}

std::string defaultModulePath(const ModelProfile& profile) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return profile.moduleFile;
    return (self.parent_path().parent_path() / "lib" / profile.moduleFile).string();
}

std::string defaultRunFolderName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "run-%Y%m%d-%H%M%S", &local);
    return buffer;
}

int runAcquisition(const RunOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) {
        err << "station: unknown model " << options.model << "\n";
        return 1;
    }
    Acquisition acquisition(options, *profile, out, err);
    return acquisition.run();
}

}  // namespace kvo::station
