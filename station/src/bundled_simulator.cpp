/*
 * Starts a simulator inside the station's own process and ties its lifetime, and that of the COM
 * port mapped to it, to a move-only BundledSimulator. The model profile picks the transport: an
 * in-process serial pair, a virtual USB HID box, or a TCP endpoint on the profile's LAN port. In
 * each case a model is created from the registry and given the caller's settings, then handed to
 * the endpoint, which the returned object owns. Startup failures that are handled here come out as
 * std::runtime_error with a text naming what could not start. The last function finds the
 * instrument module relative to the running executable.
 */
#include "kvo/station/run_command.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "kvo/sim/model_registry.h"
#if KVO_SIM_HAVE_HID
#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/hid_endpoint.h"
#endif
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/run_support.h"
#include "kvo/win/settings.h"

namespace kvo::station {

BundledSimulator::BundledSimulator() = default;
BundledSimulator::BundledSimulator(BundledSimulator&& other) noexcept
    : endpoint(std::move(other.endpoint)),
      address(std::move(other.address)),
      comPort(std::exchange(other.comPort, 0)),
      hidSerial(std::move(other.hidSerial)) {}
BundledSimulator& BundledSimulator::operator=(BundledSimulator&& other) noexcept {
    if (this != &other) {
        // What this object held moves into `old`, whose destructor stops that endpoint and frees
        // its port at the end of this block, after the new members are in place. On
        // self-assignment this would tear down the live simulator, hence the check above.
        BundledSimulator old(std::move(*this));
        endpoint = std::move(other.endpoint);
        address = std::move(other.address);
        comPort = std::exchange(other.comPort, 0);
        hidSerial = std::move(other.hidSerial);
    }
    return *this;
}
// The pair goes with the endpoint; its COM port is freed for the next run.
BundledSimulator::~BundledSimulator() {
    // The endpoint goes first, so the port stays mapped, and thus occupied, until nothing runs
    // behind it.
    endpoint.reset();
    if (comPort) kvo::win::setSetting("KVO_COM" + std::to_string(comPort), std::nullopt);
}

namespace {

// The simulator on an in-process serial pair of a name no other run in this
// process uses, and a COM port mapped to it.
BundledSimulator startSerialSimulator(std::unique_ptr<kvo::sim::Model> model) {
    static std::atomic<unsigned> pairs{0};
    // The process id separates station processes and the counter separates runs within one: the
    // first run of process 4242 gets "station-sim-4242-1" and the device
    // "pair:station-sim-4242-1".
    const std::string name = "station-sim-" + std::to_string(getpid()) + "-" + std::to_string(++pairs);
    const std::string device = "pair:" + name;
    const auto port = comPortFor(device);
    if (!port) throw std::runtime_error("every COM port (KVO_COM1-255) is mapped to another device already");
    BundledSimulator sim;
    sim.endpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(std::move(model), name);
    sim.address = device;
    kvo::win::setSetting("KVO_COM" + std::to_string(*port), device);
    // Recorded only once the setting is made, so an exception before this point leaves the
    // destructor no mapping to clear.
    sim.comPort = *port;
    return sim;
}

}  // namespace

BundledSimulator startBundledSimulator(const ModelProfile& profile, const std::optional<std::string>& address,
                                       const SimulatorSettings& settings) {
    // Builds a fresh model on each call, because an endpoint takes ownership of its model and a
    // failed start uses it up. A setting the model rejects with std::invalid_argument is reported
    // with its key and value.
    auto makeModel = [&] {
        auto model = kvo::sim::ModelRegistry::instance().create(profile.simModel);
        if (!model) throw std::runtime_error("no simulator for " + profile.name);
        for (const auto& [key, value] : settings) {
            try {
                model->setOption(key, value);
            } catch (const std::invalid_argument& error) {
                throw std::runtime_error(std::string("simulator setting ") + key + "=" + value + ": " + error.what());
            }
        }
        return model;
    };
    // The serial and HID branches return before `address` is looked at; it applies to TCP
    // simulators only.
    if (profile.simOnSerialLine) return startSerialSimulator(makeModel());
    if (profile.simOnHid) {
#if KVO_SIM_HAVE_HID
        auto model = makeModel();
        auto* box = dynamic_cast<kvo::sim::HidBoxModel*>(model.get());
        if (!box) throw std::runtime_error("the simulator of " + profile.name + " is no USB HID box");
        BundledSimulator sim;
        // Read before the model is moved into the endpoint; `box` only points into the model and
        // owns nothing.
        sim.hidSerial = box->deviceConfig().serialNumber;
        try {
            sim.endpoint = kvo::sim::startHidBox(std::move(model));
        } catch (const std::system_error& error) {
            throw std::runtime_error("cannot start the simulator's USB HID box: " + std::string(error.what()));
        }
        sim.address = "USB HID box";
        return sim;
#else
        throw std::runtime_error("this build has no virtual USB HID devices for the " + profile.name + " simulator");
#endif
    }
    auto make = [&](const std::string& host) {
        auto model = makeModel();
        BundledSimulator sim;
        sim.endpoint = std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), host, profile.lanPort);
        sim.address = host;
        return sim;
    };
    // A requested address gets a single attempt, with no fallback to another one.
    if (address) {
        try {
            return make(*address);
        } catch (const std::system_error& error) {
            throw std::runtime_error("cannot start the simulator on " + *address + ":" +
                                     std::to_string(profile.lanPort) + ": " + error.what());
        }
    }
    // A loopback block of the bundled simulators' own: tests and demos place
    // their instruments on fixed addresses of 127.0.0.0/24, which a
    // simulator taken here first would otherwise block.
    constexpr int kFirst = 1, kLast = 254;
    const int span = kLast - kFirst + 1;
    const int offset = static_cast<int>(getpid() % span);
    for (int i = 0; i < span; ++i) {
        const std::string host = "127.0.2." + std::to_string(kFirst + (offset + i) % span);
        try {
            return make(host);
        } catch (const std::system_error&) {
            // Taken by another run: try the next address.
        }
    }
    throw std::runtime_error("no free loopback address for the simulator in 127.0.2." + std::to_string(kFirst) + "-" +
                             std::to_string(kLast));
}

std::string defaultModulePath(const ModelProfile& profile) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return profile.moduleFile;
    // Goes up from the executable's folder to its sibling "lib": /opt/x/bin/station gives
    // /opt/x/lib/ plus the module file. When the link cannot be read, the bare file name is
    // returned instead.
    return (self.parent_path().parent_path() / "lib" / profile.moduleFile).string();
}

}  // namespace kvo::station
