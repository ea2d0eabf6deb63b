// Several Tavra instruments driven by one station process: the module loaded
// once, devices 1..N each configured for a simulator of its own on a loopback
// address, the default method sent, and a run read for a while, as `station
// run` reads its one device. The floor: the same N simulators with N bare
// readers in this process (tavra_reader.h), timed for as long. Each scenario
// prints the samples and spectra of every device against the instrument's
// clock, the gaps (a NaN inside a run), the process's CPU per second over the
// floor's, and resident memory at a quarter of the run and at its end.
// Exits 1 when a device lost or missed data, or memory grew during the run.
//
// KVO_THROUGHPUT_SECONDS sets each part's length (default 60, at least 2: the
// test command runs 2 s parts through bench/run-short.sh).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <objbase.h>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "KvoHost_h.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/models.h"
#include "kvo/station/module.h"
#include "kvo/station/run_command.h"
#include "kvo/station/show_session.h"
#include "process_usage.h"
#include "tavra_reader.h"

namespace kvo::bench {
// In exchange_bench_wsa.cpp: Winsock started for the life of the process.
void startSockets();
}  // namespace kvo::bench

namespace {

using kvo::bench::Clock;
using kvo::bench::cpuSeconds;
using kvo::bench::residentMiB;
using kvo::sim::TavraModel;
using kvo::sim::TcpEndpoint;
namespace st = kvo::station;

constexpr std::uint16_t kTavraPort = 10001;  // the module's fixed LAN port
constexpr long kCapacity = 1 << 16;

std::string address(int device) { return "127.0.5." + std::to_string(70 + device); }

std::vector<std::unique_ptr<TcpEndpoint>> startInstruments(int devices) {
    std::vector<std::unique_ptr<TcpEndpoint>> instruments;
    for (int d = 1; d <= devices; ++d)
        instruments.push_back(std::make_unique<TcpEndpoint>(std::make_unique<TavraModel>(), address(d), kTavraPort));
    return instruments;
}

struct Figures {
    double cpuPerSecond = 0;
    double earlyMiB = 0, lateMiB = 0;
    bool ok = true;
};

// The floor: bare readers of N simulators, CPU per second of the process.
Figures bareReaders(int devices, std::chrono::seconds length) {
    Figures f;
    auto instruments = startInstruments(devices);
    std::vector<std::unique_ptr<kvo::bench::Reader>> readers;
    std::vector<kvo::bench::Tally> tallies(static_cast<std::size_t>(devices));
    for (int d = 1; d <= devices; ++d) {
        readers.push_back(std::make_unique<kvo::bench::Reader>(address(d), kTavraPort));
        if (!readers.back()->connected() ||
            !readers.back()->exchange(kvo::sim::tavra::kWriteSubscription, kvo::sim::Bytes{1, 1, 1, 0})) {
            std::printf("bare readers: device %d could not be set up\n", d);
            f.ok = false;
            return f;
        }
    }
    std::atomic<bool> stop{false};
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    std::vector<std::thread> threads;
    for (std::size_t d = 0; d < readers.size(); ++d)
        threads.emplace_back([&, d] { readers[d]->stream(stop, tallies[d]); });
    std::this_thread::sleep_until(start + length);
    stop = true;
    for (auto& t : threads) t.join();
    f.cpuPerSecond = (cpuSeconds() - cpuStart) / std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& t : tallies) f.ok = f.ok && !t.failed && t.gaps == 0;
    return f;
}

// One subdevice class's object, seen through its own interface.
struct ClassObject : kvo::station::StationObject {
    IDetector* detector = nullptr;
    IPDA* pda = nullptr;
};

// One device's channels as the station attaches them, and what it read.
struct Device {
    long devNo = 0;
    std::vector<std::pair<ClassObject*, long>> channels;
    bool startSeen = false;
    std::uint64_t samples = 0, spectra = 0, gaps = 0;
};

class Station {
public:
    Station(int devices, st::EventJournal& journal) : m_profile(*st::findModelProfile("tavra")) {
        m_module = st::Module::load(st::defaultModulePath(m_profile));
        if (FAILED(m_module->registerServer())) throw std::runtime_error("DllRegisterServer failed");
        m_objects.reserve(m_profile.subdevices.size());  // the devices point into it
        for (const st::SubdeviceClass& cls : m_profile.subdevices) {
            m_objects.emplace_back();
            ClassObject& object = m_objects.back();
            st::createStationObject(*m_module, cls, journal, object);
            if (cls.itf == st::SubdeviceInterface::Detector) object.detector = static_cast<IDetector*>(object.base);
            else object.pda = static_cast<IPDA*>(object.base);
        }
        for (int d = 1; d <= devices; ++d) addDevice(d);
    }
    ~Station() {
        for (Device& device : m_devices) {
            start(device, CONTROL_INSTRUMENT_CLOSING);
            master()->DelDev(device.devNo);
        }
        for (ClassObject& object : m_objects) st::releaseStationObject(object);
        m_objects.clear();
        if (!m_module->unloadWhenIdle(std::chrono::seconds(5))) m_module->abandon();
    }

    std::vector<Device>& devices() { return m_devices; }
    // The device's subdevices run together: the code goes to its master channel.
    HRESULT start(Device& device, long code) { return master()->Start(device.devNo, 0, code); }
    HRESULT sendMethods(Device& device) {
        HRESULT worst = S_OK;
        for (auto [object, ch] : device.channels)
            if (HRESULT r = object->base->SendMethod(device.devNo, ch); r != S_OK) worst = r;
        return worst;
    }
    // Every channel of every device read out; `keep` counts what belongs to
    // the run (the first detector and spectral channel of each device), up to
    // the end mark once `ended`.
    void readAll(bool keep, bool ended = false) {
        for (Device& device : m_devices)
            for (auto [object, ch] : device.channels) readChannel(device, object, ch, keep, ended);
    }
    // The channels of the devices and kinds that the data events in `records`
    // name (one event tells of a frame of all a kind's channels), as a station
    // reads what each device tells it of: with eight devices, reading every
    // channel of every device on each event costs eight times the reads.
    void readNotified(const std::vector<st::EventRecord>& records, bool keep) {
        for (const st::EventRecord& r : records) {
            if (r.kind != st::EventKind::Data || r.devNo < 1 || r.devNo > static_cast<long>(m_devices.size())) continue;
            Device& device = m_devices[static_cast<std::size_t>(r.devNo - 1)];
            for (auto [object, ch] : device.channels)
                if (object->cls->name == r.source) readChannel(device, object, ch, keep, false);
        }
    }

private:
    IKvoBase* master() { return m_objects[0].base; }

    void readChannel(Device& device, ClassObject* object, long ch, bool keep, bool ended) {
        const bool counted = keep && ch == 0 && (object == &m_objects.front() || object->pda);
        for (;;) {
            LONG count = kCapacity;
            const HRESULT read = object->detector
                                     ? object->detector->GetData(device.devNo, ch, m_buffer.data(), &count)
                                     : object->pda->GetSpectrumData(device.devNo, ch, m_buffer.data(), &count);
            if (FAILED(read) || count <= 0) break;
            if (!counted) continue;
            if (object->pda) {
                if (device.startSeen && !std::isnan(m_buffer[0])) ++device.spectra;
                continue;
            }
            for (LONG k = 0; k < std::min<LONG>(count, kCapacity); ++k) {
                const bool mark = std::isnan(m_buffer[static_cast<std::size_t>(k)]);
                if (!device.startSeen) device.startSeen = mark;
                else if (mark && !ended) ++device.gaps;
                else if (!mark) ++device.samples;
            }
        }
    }

    void addDevice(long devNo) {
        Device device;
        device.devNo = devNo;
        std::vector<st::StationObject*> objects;
        for (ClassObject& object : m_objects) objects.push_back(&object);
        const auto complete = [&](CKeyNode& rw) {
            st::setLanConnection(rw, m_profile, address(static_cast<int>(devNo)), kTavraPort);
            return std::string();
        };
        bool added = false;
        const std::vector<st::AttachedObject> attached =
            st::attachStationDevice(objects, devNo, std::nullopt, complete, added);
        for (std::size_t i = 0; i < m_objects.size(); ++i)
            for (long ch = 0; ch < attached[i].channels; ++ch) device.channels.emplace_back(&m_objects[i], ch);
        m_devices.push_back(std::move(device));
    }

    const st::ModelProfile& m_profile;
    std::unique_ptr<st::Module> m_module;
    std::vector<ClassObject> m_objects;
    std::vector<Device> m_devices;
    std::vector<double> m_buffer = std::vector<double>(static_cast<std::size_t>(kCapacity));
};

// One station process with N devices: opened, heard from, method sent, run for `length`.
Figures station(int devices, std::chrono::seconds length, const Figures& floor) {
    Figures f;
    auto instruments = startInstruments(devices);
    st::EventJournal journal;
    const double before = residentMiB();
    Station host(devices, journal);
    for (Device& device : host.devices()) host.start(device, CONTROL_INSTRUMENT_OPENED);
    // Every instrument heard from (its first data), then the methods.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    for (;;) {
        host.readAll(false);
        std::vector<bool> heard(static_cast<std::size_t>(devices) + 1, false);
        for (const st::EventRecord& r : journal.records())
            if (r.kind == st::EventKind::Data && r.devNo >= 1 && r.devNo <= devices) heard[static_cast<std::size_t>(r.devNo)] = true;
        if (std::count(heard.begin() + 1, heard.end(), true) == devices) break;
        if (Clock::now() > deadline) {
            std::printf("station: not every instrument was heard from\n");
            f.ok = false;
            return f;
        }
        journal.waitForData(std::chrono::milliseconds(200));
    }
    for (Device& device : host.devices())
        if (host.sendMethods(device) != S_OK || FAILED(host.start(device, CONTROL_INIT_RUN))) f.ok = false;
    host.readAll(false);
    journal.take();
    for (Device& device : host.devices()) host.start(device, CONTROL_RUN_START);
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    bool sampledEarly = false;
    while (Clock::now() < start + length) {
        journal.waitForData(std::chrono::milliseconds(200));
        host.readNotified(journal.take(), true);
        if (!sampledEarly && Clock::now() >= start + length / 4) {
            f.earlyMiB = residentMiB();
            sampledEarly = true;
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuPerSecond = (cpuSeconds() - cpuStart) / elapsed;
    f.lateMiB = residentMiB();
    for (Device& device : host.devices()) host.start(device, CONTROL_RUN_END);
    host.readAll(true, true);
    // The default method's 10 Hz: the first sample comes within a period of the start.
    const auto expected = static_cast<std::uint64_t>(elapsed * 10.0);
    for (const Device& d : host.devices()) {
        const bool short_ = d.samples + 2 < expected || d.spectra + 2 < expected;
        if (d.gaps || short_) {
            std::printf("station: device %ld: %llu samples, %llu spectra of %llu, %llu gaps\n", d.devNo,
                        static_cast<unsigned long long>(d.samples), static_cast<unsigned long long>(d.spectra),
                        static_cast<unsigned long long>(expected), static_cast<unsigned long long>(d.gaps));
            f.ok = false;
        }
    }
    f.ok = f.ok && f.lateMiB - f.earlyMiB < 4.0;
    std::printf("station, %d device(s), %.1f s: %llu samples and %llu spectra each (device 1); CPU %.2f %% of a core, "
                "%.2fx %d bare readers (%.2f %%); resident %.1f MiB before, %.1f after a quarter, %.1f at the end%s\n",
                devices, elapsed, static_cast<unsigned long long>(host.devices().front().samples),
                static_cast<unsigned long long>(host.devices().front().spectra), 100.0 * f.cpuPerSecond,
                floor.cpuPerSecond > 0 ? f.cpuPerSecond / floor.cpuPerSecond : 0.0, devices,
                100.0 * floor.cpuPerSecond, before, f.earlyMiB, f.lateMiB, f.ok ? "" : "  FAILED");
    return f;
}

}  // namespace

int main() {
    const char* env = std::getenv("KVO_THROUGHPUT_SECONDS");
    const long seconds = env ? std::strtol(env, nullptr, 10) : 60;
    if (seconds < 2 || seconds > 3600) {
        std::fprintf(stderr, "station_devices: KVO_THROUGHPUT_SECONDS must be 2 to 3600\n");
        return 2;
    }
    kvo::bench::startSockets();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const auto length = std::chrono::seconds(seconds);
    bool ok = true;
    try {
        for (int devices : {1, 8}) {
            // Both halves run even when one fails: a failed floor still leaves the
            // station's own figures worth seeing.
            const Figures floor = bareReaders(devices, length);
            const Figures host = station(devices, length, floor);
            ok = ok && floor.ok && host.ok;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "station_devices: %s\n", error.what());
        ok = false;
    }
    CoUninitialize();
    return ok ? 0 : 1;
}
