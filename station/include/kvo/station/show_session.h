// What `station show` and `station report` share: the instrument options,
// and a session that loads the module, attaches one device through the
// subdevice objects as the data station does, opens the instrument and
// pumps the window messages while it waits for the module's refreshes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KeyNode.h"
#include "KvoHost_h.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/models.h"
#include "kvo/station/module.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/run_command.h"
#include "kvo/station/run_options.h"

namespace kvo::station {

// Where the instrument is and which module build talks to it.
struct InstrumentOptions {
    RunTarget target = RunTarget::Simulator;
    std::string host;                   // --tcp
    std::optional<std::uint16_t> port;  // --tcp, only where the module lets the port be set
    std::string serialDevice;           // --serial, e.g. /dev/ttyUSB0
    std::optional<long> baud;           // --baud: the serial line's rate; else the configuration's
    std::optional<std::string> modulePath;
    std::optional<std::string> simAddress;
    // --sim-set KEY=VALUE: settings of the bundled simulator (its identity,
    // lamps, errors...), applied before it starts.
    SimulatorSettings simSettings;
    // --config FILE.json: the user configuration (as `station run` takes it);
    // --config-set KEY=NUMBER: one value of it changed (e.g. MathChannels=1).
    std::optional<std::string> configFile;
    std::vector<std::pair<std::string, long>> configValues;
};

// Reads the option at args[i] when it is one of the instrument options
// (advancing i past its value). Answers nullopt when the option is not one
// of them, "" when it was taken, and a usage error otherwise.
std::optional<std::string> takeInstrumentOption(const std::vector<std::string>& args, std::size_t& i,
                                                InstrumentOptions& options, bool& targetGiven);
// Checks that only go with the whole command line (a port the module fixes,
// --sim-address and --sim-set without --sim); "" when all is well.
std::string checkInstrumentOptions(const InstrumentOptions& options, const ModelProfile& profile);
std::string instrumentUsageText();

// The words and options `show` and `report` share:
// MODEL WHAT [--subdevice NAME] [--out FILE] and the instrument options.
struct CommandWords {
    std::string model;
    std::string what;  // the window or the report
    std::string subdevice = "detector";
    bool subdeviceGiven = false;
    std::optional<std::string> out;
    InstrumentOptions instrument;
};
// A command's own option at args[i]: nullopt when it is not one, "" when
// taken, else a usage error.
using OwnOption = std::function<std::optional<std::string>(const std::vector<std::string>& args, std::size_t& i)>;
// `noun` names WHAT in messages ("window"), `names` are the WHATs known.
// Answers "" or a usage error.
std::string parseCommandWords(const std::vector<std::string>& args, const std::string& command,
                              const std::string& noun, const std::vector<std::string>& names, CommandWords& words,
                              const OwnOption& own = nullptr);
std::string joinNames(const std::vector<std::string>& names);

// The value of "--name value" or "--name=value" at args[i]; nullopt when
// the value is missing. Advances i past a separate value.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i);
// "--name=value" -> "--name"; anything else unchanged.
std::string optionName(const std::string& arg);

// The station's side of one subdevice object: the object (made through the
// class's own interface, IDetector or IPDA) and its two connected sinks.
struct StationObject {
    const SubdeviceClass* cls = nullptr;
    IKvoBase* base = nullptr;
    IConnectionPoint* eventsPoint = nullptr;
    DWORD eventsCookie = 0;
    IConnectionPoint* errorsPoint = nullptr;
    DWORD errorsCookie = 0;
};
// Makes the class's object and connects the station's sinks, which write
// into `journal`. Throws std::runtime_error; whatever was made by then is
// in `object`, for releaseStationObject.
void createStationObject(Module& module, const SubdeviceClass& cls, EventJournal& journal, StationObject& object);
// Disconnects the sinks and releases the object.
void releaseStationObject(StationObject& object);
// The user configuration to apply: the file's (its "RWConfig" child, or the
// whole tree), else the module's own (`current` receives the master's
// GetConfig). Throws std::runtime_error.
CKeyNode* userConfiguration(IKvoBase* master, long devNo, const std::optional<std::string>& file,
                            std::unique_ptr<CKeyNode>& fileTree, CKeyNode& current);
// Points the user configuration at an instrument on the LAN. Throws
// std::runtime_error for a host that is no IPv4 address.
void setLanConnection(CKeyNode& rw, const ModelProfile& profile, const std::string& host, std::uint16_t port);
// Points the user configuration at an instrument on serial port COM n (the
// interface key set where the model has one); `baud` when one was asked.
void setSerialConnection(CKeyNode& rw, const ModelProfile& profile, int comPort, std::optional<long> baud);

// What attachStationDevice did to one object: the AddDev calls it took (the
// master's first made the device) and the channels it answered (0 when it
// answered none).
struct AttachedObject {
    long added = 0;
    long channels = 0;
};
// Completes the user configuration before the master's SetConfig (the
// connection, single values); answers what to add to the message should
// the module refuse it.
using CompleteConfiguration = std::function<std::string(CKeyNode& rw)>;
// Attaches device `devNo` through `objects` as the data station does: the
// master (the first) alone makes the device with AddDev and takes the error
// sink's cookie; the user configuration (`configFile`'s or the module's own,
// completed by `complete`) goes to the master's SetConfig; then each object
// takes one AddDev per channel the configuration made beyond those it has,
// and each of its channels the events sink's cookie. SetDemo, where wanted,
// comes before. `deviceAdded` turns true once the device exists, so that a
// failure after it still lets the caller DelDev it. Answers one entry per
// object; throws std::runtime_error.
std::vector<AttachedObject> attachStationDevice(const std::vector<StationObject*>& objects, long devNo,
                                                const std::optional<std::string>& configFile,
                                                const CompleteConfiguration& complete, bool& deviceAdded);

// A registry of its own for one command when none was chosen
// (KVO_REGISTRY_DIR unset): a temporary folder that goes with the object.
class RuntimeSinks;

class TemporaryRegistry {
public:
    explicit TemporaryRegistry(const std::string& prefix);  // throws std::runtime_error
    ~TemporaryRegistry();
    TemporaryRegistry(const TemporaryRegistry&) = delete;
    TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

private:
    std::optional<std::filesystem::path> m_folder;
};

// A failure of the session or the command: exit code 1.
class ShowFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The window or report asked for is not built in this module: exit code 2.
class NotAvailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One attached instrument. Everything runs on the thread that made the
// session, which also owns the windows the commands create.
class ShowSession {
public:
    static constexpr long kDevNo = 1;

    ShowSession(const ModelProfile& profile, const InstrumentOptions& options, std::ostream& err);
    ~ShowSession();  // closes the instrument, releases the objects, unloads the module
    ShowSession(const ShowSession&) = delete;
    ShowSession& operator=(const ShowSession&) = delete;

    // Registry, simulator, module, objects, device, configuration, channels,
    // instrument opened; then waits until the instrument was heard from.
    // Throws ShowFailure.
    void open();

    const ModelProfile& profile() const { return m_profile; }
    Module& module() { return *m_module; }
    // The subdevice object of a class (index into the profile's list); not
    // AddRef'ed. Null for a class the device has no channel of.
    IKvoBase* object(std::size_t classIndex) const;
    // The class's channel count on the attached device.
    long channelCount(std::size_t classIndex) const;
    // "the bundled simulator at 127.0.2.200:10001", "demo mode", ...
    std::string describeTarget() const;
    // The module's root folder, as SetDemo takes it.
    std::filesystem::path moduleFolder() const;

    // Processes this thread's window messages for `duration`, so that the
    // refresh notices the runtime posts reach the windows.
    static void pumpFor(std::chrono::milliseconds duration);

private:
    struct Object : StationObject {
        long channels = 0;
    };

    void startInstrument();
    void loadModule();
    void createObjects();
    // SetDemo, then the device, its configuration and its channels attached.
    void attachDevice();
    void openInstrument();
    void sendMethods(std::chrono::steady_clock::time_point deadline);
    void close();

    const ModelProfile& m_profile;
    const InstrumentOptions& m_options;
    std::ostream& m_err;
    std::unique_ptr<TemporaryRegistry> m_registry;
    BundledSimulator m_sim;
    std::string m_host;
    std::uint16_t m_port = 0;
    int m_comPort = 0;  // --serial: the COM port mapped to the device
    std::unique_ptr<Module> m_module;
    EventJournal m_journal;
    std::unique_ptr<RuntimeSinks> m_sinks;
    std::vector<Object> m_objects;
    bool m_deviceAdded = false;
    bool m_opened = false;
};

// Runs one `show` or `report` command on a session: opens the folder of
// `file` (SaveFolder, `force` as its own), then the session, runs `body`,
// and answers the exit code with its message: 0 and "WHAT of MODEL on
// TARGET written to FILE", 2 for NotAvailable, 1 for any other failure.
int runOnSession(const std::string& what, const ModelProfile& profile, const InstrumentOptions& options,
                 const std::filesystem::path& file, bool force, std::ostream& out, std::ostream& err,
                 const std::function<void(ShowSession&, SaveFolder&)>& body);

}  // namespace kvo::station
