// Support of the Tavra wire tests (tests/wire).
// The Tavra device as the wire tests see it: a module of its own (framework
// state, application, a factory that makes the real device, pipe protocol and
// configurations, and plain recording subdevices of the three kinds), and the
// simulated instrument on a loopback address.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "SubDevice.h"
#include "TavraDevice.h"
#include "SampleSink.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/sim/tcp_endpoint.h"

namespace tavra_wire {

// A channel of each kind, active while the test says so, taking the frame
// handlers' samples as the module's channels do.
template <class Base>
class WireSubDevice : public CSampleWriter<Base> {
public:
    explicit WireSubDevice(const GUID* kind) : m_pKind(kind) {}
    const GUID* GetCLSID() const override { return m_pKind; }
    bool IsActive() override { return m_bActive.load(); }
    // Everything buffered so far.
    std::vector<double> Drain();

    std::atomic<bool> m_bActive{true};

private:
    const GUID* m_pKind;
};
using WireDetector = WireSubDevice<CPBDetectorSubDevice>;
using WirePDA = WireSubDevice<CPBPDADetectorSubDevice>;

// The device with its input notifications recorded.
class WireDevice : public CTavraDevice {
public:
    struct Edge {
        int input;
        bool state;
    };
    void OnInputChanged(int index, bool state) override;
    std::vector<Edge> Edges() const;

private:
    mutable std::mutex m_EdgeLock;
    std::vector<Edge> m_Edges;
};

class WireFactory : public IControlModuleFactory {
public:
    CDevice* CreateDevice(long devNo) override;
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice*) override { return nullptr; }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override;
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return nullptr; }
    IState* CreateState(REFCLSID kind) override;
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
    CString GetName() override { return CString(L"TavraWireTest"); }

    // The trace lines of every pipe this factory made.
    std::vector<std::wstring> TraceLines() const;

private:
    mutable std::mutex m_TraceLock;
    std::vector<std::wstring> m_TraceLines;
};

// A module: its own state, application and factory. Construct, then work
// inside Enter() (the module's state for the calling scope).
class WireModule {
public:
    WireModule();
    ~WireModule();
    WireModule(const WireModule&) = delete;
    WireModule& operator=(const WireModule&) = delete;

    AFX_MODULE_STATE* State() { return &m_State; }
    // A device made by the factory, registered, with the channels the user
    // configuration asks for (`detectors`, `maths`, PDA on/off).
    WireDevice* AddDevice(long devNo, long detectors = 2, long maths = 2, bool pda = true);
    void SetDemo(bool on);
    WireFactory& Factory() { return m_Factory; }

private:
    AFX_MODULE_STATE m_State{TRUE};
    WireFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

// The simulated instrument on 127.0.0.<host>, any free port.
class SimInstrument {
public:
    explicit SimInstrument(int host, kvo::sim::tavra::Options options = {});
    ~SimInstrument();
    kvo::sim::TcpEndpoint& Endpoint() { return *m_pEndpoint; }
    // Points the device's user configuration at this instrument over the LAN.
    void Configure(CTavraDevice* device) const;
    // Runs fn on the model while it stands still.
    void WithModel(const std::function<void(kvo::sim::TavraModel&)>& fn);

private:
    int m_nHost;
    std::unique_ptr<kvo::sim::TcpEndpoint> m_pEndpoint;
};

// Polls `done` every 10 ms until it holds or `limit` passed; answers it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Little-endian helpers for building payloads.
void Put16(std::vector<BYTE>& b, size_t at, unsigned value);
void Put32(std::vector<BYTE>& b, size_t at, DWORD value);
void PutFloat(std::vector<BYTE>& b, size_t at, float value);

}  // namespace tavra_wire
