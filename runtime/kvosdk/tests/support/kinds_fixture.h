// A module of the later subdevice kinds for the runtime's tests: one
// indivisible device with pump channels (sharing a gradient), a fraction
// collector, a thermostat, an auxiliary signal channel and a channel
// detector, each with a recording protocol.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kvosdk.h"
#include "model_fixture.h"

namespace kvo::sdk::test {

KVO_DEFINE_GUID(CLSID_KindsLC, 0x5d1c0a02, 0x2222, 0x4b4b, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
KVO_DEFINE_GUID(CLSID_KindsFRC, 0x5d1c0a02, 0x2222, 0x4b4b, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
KVO_DEFINE_GUID(CLSID_KindsThermostat, 0x5d1c0a02, 0x2222, 0x4b4b, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);
KVO_DEFINE_GUID(CLSID_KindsAux, 0x5d1c0a02, 0x2222, 0x4b4b, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04);
KVO_DEFINE_GUID(CLSID_KindsDetector, 0x5d1c0a02, 0x2222, 0x4b4b, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05);

// The pump pool as the pump layer builds it: the gradient is the common
// part, shared through the device's slot 3.
class PumpPool : public CBasePoolMethod {
public:
    PumpPool() : CBasePoolMethod(TRUE) {}
    ~PumpPool() override;
    using CBasePoolMethod::operator=;
    LPCTSTR GetClassName() const override { return L"PumpPool"; }
    bool AttachToDevice(int index, CSubDevice* subDevice) override;
    CCommonMethod* GetCommon() const override;
    CSpecificMethod* GetSpecific() const override { return &m_Specific; }

    mutable CPumpGradient m_Gradient;
    mutable CLCSpecificMethod m_Specific;
};

// What a pump protocol was asked, in order.
class RecordingLCProtocol : public CLCProtocol {
public:
    struct Apply {
        bool master = false;
        std::vector<double> flows;  // set points of the channels at the apply
        int pass = 0;               // the runner's passes of the channel (TestLC) then
    };
    explicit RecordingLCProtocol(CSubDevice* sub) : CLCProtocol(sub) {}
    bool AcceptMethod(bool master, CBasePoolMethod* method, CBasePoolMethod* aMethod) override;
    bool StopFlow(bool master, long kind) override;
    bool ApplyFlowAndComposition(bool master) override;

    std::vector<Apply> applies() const;
    std::vector<long> stops() const;
    int accepts() const { return m_nAccepts.load(); }
    int maxInFlight() const { return m_nMaxInFlight.load(); }

    // An apply takes this long (to overlap callers).
    std::atomic<int> m_nApplyDelayMs{0};
    // The next this many applies fail (the pump did not take them); they are not recorded.
    std::atomic<int> m_nFailApplies{0};

private:
    mutable std::mutex m_Lock;
    std::vector<Apply> m_Applies;
    std::vector<long> m_Stops;
    std::atomic<int> m_nAccepts{0};
    std::atomic<int> m_nInFlight{0};
    std::atomic<int> m_nMaxInFlight{0};
};

// A pump channel whose run clock the test sets. The runner reads the clock
// once at each of its passes, which `passes` counts.
class TestLC : public CLCSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_KindsLC; }
    double GetGradientTime() override {
        ++m_nPasses;
        return m_dClock.load();
    }
    RecordingLCProtocol* recorder() const { return dynamic_cast<RecordingLCProtocol*>(m_pProtocol); }
    int passes() const { return m_nPasses.load(); }
    // The channel without its protocol (as while nothing is there to talk
    // to) and with it again; only while no runner or station thread uses it.
    ISubDeviceProtocol* TakeProtocol() { return std::exchange(m_pProtocol, nullptr); }
    void GiveProtocol(ISubDeviceProtocol* protocol) { m_pProtocol = protocol; }
    std::atomic<double> m_dClock{0.0};

private:
    std::atomic<int> m_nPasses{0};
};

class TestFRC : public CFRCSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_KindsFRC; }
    bool GetCollectionFlow(double& flow) override {
        flow = m_dFlow.load();
        return flow > 0.0;
    }
    std::atomic<double> m_dFlow{0.0};
};

class TestThermostat : public CThermostatSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_KindsThermostat; }
};

class TestAux : public CAuxiliarySubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_KindsAux; }
};

class TestDetector : public CDigitalDetectorSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_KindsDetector; }
};

class KindsDevice : public CIndivisibleDevice {
public:
    explicit KindsDevice(long pumps) : m_nPumps(pumps) {}
    void CreateSubDevices() override;
    long m_nPumps;
};

class KindsFactory : public IControlModuleFactory {
public:
    CDevice* CreateDevice(long devNo) override;
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override { return nullptr; }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return nullptr; }
    CROConfig* CreateROConfig(CKeyNode*) override { return nullptr; }
    CRWConfig* CreateRWConfig(CKeyNode*) override { return nullptr; }
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID) override { return new FakeState; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return new CFIFODataBuffer(10.0); }
    CString GetName() override { return CString(); }

    long m_nPumps = 2;
};

// The module: its own state, application and factory, one device.
struct KindsModule {
    AFX_MODULE_STATE state{TRUE};
    KindsFactory factory;
    CCtrlApp* app = nullptr;
    KindsDevice* device = nullptr;

    explicit KindsModule(long pumps = 2);
    ~KindsModule();
    KindsModule(const KindsModule&) = delete;
    KindsModule& operator=(const KindsModule&) = delete;

    TestLC* pump(long channel) const;
    TestFRC* frc() const;
    TestThermostat* thermostat() const;
    TestAux* aux() const;
    TestDetector* detector() const;
};

// A gradient row.
CPumpGradientRow row(double time, double flow, double a, double b = 0.0, double c = 0.0, double d = 0.0);

}  // namespace kvo::sdk::test
