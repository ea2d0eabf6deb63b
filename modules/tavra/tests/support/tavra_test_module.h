// The Tavra module as unit tests see it: the test program's own module state
// with an application object that answers the module's factory, devices made
// and registered as the station's AddDev makes them, recording event sinks,
// and the Tavra simulator on a loopback address of the test's own.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CtrlApp.h"
#include "Device.h"
#include "SubDevice.h"
#include "TavraDevice.h"
#include "TavraFactory.h"
#include "kvo/sim/tavra_model.h"

namespace kvo::sim {
class TcpEndpoint;
}
class CTavraRWConfig;

namespace tavra_test {

// Every event and error a subdevice reports to the station.
class RecordingEvents : public ICOMDetectorEvents {
public:
    struct Error {
        long severity;
        long code;
        std::wstring text;
    };
    void OnError(long devNo, long channelNo, long severity, long error, LPCTSTR msg, long cookie) override;
    void OnStart(long, long, long, long, long, long) override {}
    void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
    void OnAuxiliarySignal(long, long, long, long, long) override {}
    void OnStateChanged(long, long, long, long) override {}
    void OnData(long, long, long, long) override {}
    void OnDriverStarted(long, long) override {}
    void OnEndData(long, long, long, long) override {}
    std::vector<Error> errors() const;
    void clear();

private:
    mutable std::mutex m_Lock;
    std::vector<Error> m_Errors;
};

// The error view the device reports through: the same record.
class RecordingErrors : public ICOMErrors {
public:
    explicit RecordingErrors(RecordingEvents& log) : m_Log(log) {}
    void OnError(long d, long c, long s, long e, LPCTSTR m, long k) override { m_Log.OnError(d, c, s, e, m, k); }
    void OnStart(long, long, long, long, long, long) override {}
    void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
    void OnAuxiliarySignal(long, long, long, long, long) override {}
    void OnStateChanged(long, long, long, long) override {}
    void OnBarcodeID(long, long, long, LPCTSTR, long) override {}

private:
    RecordingEvents& m_Log;
};

// The Tavra simulator listening on `address` (an ephemeral port).
class SimInstrument {
public:
    explicit SimInstrument(const std::string& address, kvo::sim::tavra::Options options = {});
    ~SimInstrument();
    kvo::sim::TcpEndpoint& endpoint() { return *m_pEndpoint; }
    std::uint16_t port() const;
    // Runs fn on the model under the simulator's lock.
    void withModel(const std::function<void(kvo::sim::TavraModel&)>& fn);
    // Requests the instrument answered so far, by command code, and all of
    // them.
    unsigned count(std::uint16_t command);
    unsigned total();

private:
    std::unique_ptr<kvo::sim::TcpEndpoint> m_pEndpoint;
};

// The module: the test program's module state with its application and the
// module's factory. Demo mode is off unless a test switches it on.
class TavraTestModule {
public:
    TavraTestModule();
    ~TavraTestModule();
    TavraTestModule(const TavraTestModule&) = delete;
    TavraTestModule& operator=(const TavraTestModule&) = delete;

    AFX_MODULE_STATE* state() const { return m_pState; }
    CCtrlApp* app() const { return m_pApp; }
    void setDemo(bool on);

    // Makes device `devNo` with `configure` applied to its user configuration
    // before its channels are made, registers it and binds every channel to
    // the recording events (so that each counts as active). Owned by the
    // application.
    CTavraDevice* addDevice(long devNo, const std::function<void(CTavraRWConfig&)>& configure = {});
    // The user configuration for the simulator at `sim`.
    static void useSimulator(CTavraRWConfig& config, const SimInstrument& sim, const std::string& address);

    RecordingEvents events;
    RecordingErrors errors{events};

private:
    AFX_MODULE_STATE* m_pState;
    CTavraFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

// Enters the module's state for a scope (as the COM entries do).
#define TAVRA_TEST_SCOPE(module) AFX_MANAGE_STATE((module).state())

}  // namespace tavra_test
