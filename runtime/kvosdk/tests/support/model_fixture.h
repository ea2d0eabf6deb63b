// A small module as the device-model tests see it: its own framework state
// and application, a factory, an indivisible device with detector and PDA
// channels, a method pool sharing its common part through the device, a
// user configuration with one TCP pipe setting, and recording event sinks.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kvosdk.h"
#include "Protocol.h"

namespace kvo::sdk::test {

KVO_DEFINE_GUID(CLSID_FakeDetector, 0x5d1c0a01, 0x1111, 0x4a4a, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
KVO_DEFINE_GUID(CLSID_FakePDA, 0x5d1c0a01, 0x1111, 0x4a4a, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
// A kind the fixture doesn't support: the factory returns null for it, and the device reports -1
// channels and doesn't list it among its kinds.
KVO_DEFINE_GUID(CLSID_FakeOther, 0x5d1c0a01, 0x1111, 0x4a4a, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);

// The part of a method that pools on the same device index can share. It holds a single value, so
// one changed rate is enough to tell two parts apart.
class FakeCommon : public CCommonMethod {
public:
    void SetDefault() override { m_dRate = 10.0; }
    CCommonMethod& operator=(const CCommonMethod& other) override;
    bool operator==(const CCommonMethod& other) const override;
    void Save(CKeyNode* node) override;
    bool Load(CKeyNode* node) override;
    double m_dRate = 10.0;
};

// The part each pool keeps for itself; unlike the common part it never goes through the device.
class FakeSpecific : public CSpecificMethod {
public:
    void SetDefault() override { m_dRange = 10000.0; }
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    bool operator==(const CSpecificMethod& other) const override;
    void Save(CKeyNode* node) override;
    // "Range" is required.
    bool Load(CKeyNode* node) override;
    double m_dRange = 10000.0;
};

// The framework's pool as the runtime relies on it: own common part, or the
// device's shared part of the index it is attached at.
class FakePool : public CBasePoolMethod {
public:
    FakePool() : CBasePoolMethod(TRUE) {}
    // Detaches with index -1, which gives back the pool's reference on a shared part. The
    // subdevice and its device must therefore still exist when an attached pool is destroyed.
    ~FakePool() override;
    using CBasePoolMethod::operator=;
    LPCTSTR GetClassName() const override { return L"FakePool"; }
    void Reset() override;
    bool AttachToDevice(int index, CSubDevice* subDevice) override;
    CCommonMethod* GetCommon() const override;
    CSpecificMethod* GetSpecific() const override;

    // Mutable because the const getters hand out non-const pointers to these members. The pointers
    // belong to the pool and end with it.
    mutable FakeCommon m_Common;
    mutable FakeSpecific m_Specific;
};

// User configuration that decides how many channels a FakeDevice creates. Its values survive a
// Save and Load round trip through the key tree, provided the counts stay within the limits Load
// checks.
class FakeRWConfig : public CRWConfig {
public:
    // The qualified name makes plain that the constructor runs this class's own version, as
    // virtual calls in a constructor don't reach derived classes.
    FakeRWConfig() { FakeRWConfig::SetDefault(); }
    LPCTSTR GetClassName() const override { return L"FakeRWConfig"; }
    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Must agree with GetPipeConfig, which answers index 0 and returns null for others.
    int GetPipeConfigCount() const override { return 1; }
    CPipeConfig* GetPipeConfig(int index) const override;

    long m_nDetectors = 2;
    long m_nPDAs = 1;
    CString m_strTitle;
    // One field of each remaining key-tree kind, optional on load.
    bool m_bStopLamps = false;
    double m_dOffset = 0.0;
    std::vector<BYTE> m_Record;
    // Handed out by the const GetPipeConfig as a non-const pointer, hence mutable; the
    // configuration keeps ownership.
    mutable CTCPPipeConfig m_Tcp;
};

// Read-only side of the configuration. A missing "Serial" key doesn't fail the load and leaves the
// string as it was.
class FakeROConfig : public CROConfig {
public:
    LPCTSTR GetClassName() const override { return L"FakeROConfig"; }
    void SetDefault() override { m_strSerial.Empty(); }
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CString m_strSerial;
};

// A state with fixed answers: always ready and idle, never busy or in error. Only the number set
// through SetState varies, and IsStateNonZero is the one condition that follows it.
class FakeState : public IState {
public:
    long GetState() override { return m_nState; }
    void SetState(long s) override { m_nState = s; }
    bool IsReady() override { return true; }
    bool IsBusyCondition1() override { return false; }
    bool IsBusyCondition2() override { return false; }
    bool IsBusyCondition3() override { return false; }
    bool GetError(long*, long*) override { return false; }
    void GetStateText(CString& text) override { text = L"ready"; }
    bool IsBusy() override { return false; }
    bool IsReadyAndIdle() override { return true; }
    bool IsIdle() override { return true; }
    bool IsStateNonZero() override { return m_nState != 0; }
    // Copying and assigning leave m_nState alone, so a test that wants another number has to call
    // SetState.
    IState& CopyFrom(const IState&) override { return *this; }
    IState& Assign(const IState*, long) override { return *this; }
    // Atomic so that one thread can set it while another reads it. It starts at 1, which makes
    // IsStateNonZero true from the beginning.
    std::atomic<long> m_nState{1};
};

// Records the method transfers and identification the subdevice asks for.
class FakeSubProtocol : public ISubDeviceProtocol {
public:
    bool RefreshIdentification(bool) override { return m_bAnswer; }
    bool PrepareRun(bool, CBasePoolMethod*) override { return m_bAnswer; }
    bool QueryReady(bool) override { return m_bAnswer; }
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    // The spare requests are refused and the poll result below is fixed; neither depends on
    // m_bAnswer.
    bool SpareRequest1(int) override { return false; }
    bool SpareRequest2(int) override { return false; }
    long PollStatus(bool, int) override { return 2; }

    // The result of identification, run preparation, ready query and both transfers. Transfers are
    // counted and recorded even when it is false.
    bool m_bAnswer = true;
    int m_nWrites = 0;
    int m_nReads = 0;
    bool m_bLastMaster = false;
    // The bare pointer of the latest transfer, not owned; compare it, but follow it only while
    // that method is known to exist.
    CBasePoolMethod* m_pLastMethod = nullptr;
    // Seen by the transfer while it runs (for GetMethodLength).
    double m_dLengthDuringTransfer = 99.0;
    CSubDevice* m_pSub = nullptr;
};

// Collects every event fired at it.
class RecordingEvents : public ICOMDetectorEvents {
public:
    // One record shape for the different events: a, b and c take the event's own numbers in
    // parameter order and stay 0 where it has fewer. The member order matters, because the sinks
    // fill it by position.
    struct Call {
        std::string what;
        long devNo = 0, channel = 0, a = 0, b = 0, c = 0, cookie = 0;
        std::wstring text;
    };
    void OnError(long devNo, long channelNo, long severity, long error, LPCTSTR msg, long cookie) override;
    void OnStart(long devNo, long channelNo, long type, long pin, long value, long cookie) override;
    void OnEvent(long devNo, long channelNo, long type, long id, long occurrence, double time, LPCTSTR remark,
                 long flags, long color, long cookie) override;
    void OnAuxiliarySignal(long devNo, long channelNo, long signal, long count, long cookie) override;
    void OnStateChanged(long devNo, long channelNo, long param, long cookie) override;
    void OnData(long devNo, long channelNo, long count, long cookie) override;
    // These two events leave no record, so a test can't conclude from calls() that they didn't
    // happen.
    void OnDriverStarted(long, long) override {}
    void OnEndData(long, long, long, long) override {}
    std::vector<Call> calls() const;

private:
    void add(Call c);
    mutable std::mutex m_Lock;
    std::vector<Call> m_Calls;
};

// The error view of a subdevice object: the same record.
class RecordingErrors : public ICOMErrors {
public:
    // Keeps a reference to the log, which must outlive this object. Events from both interfaces
    // land in one list, so their relative order can be checked.
    explicit RecordingErrors(RecordingEvents& log) : m_Log(log) {}
    void OnError(long d, long c, long s, long e, LPCTSTR m, long k) override { m_Log.OnError(d, c, s, e, m, k); }
    void OnStart(long d, long c, long t, long p, long v, long k) override { m_Log.OnStart(d, c, t, p, v, k); }
    void OnEvent(long d, long c, long t, long i, long o, double tm, LPCTSTR r, long f, long col, long k) override {
        m_Log.OnEvent(d, c, t, i, o, tm, r, f, col, k);
    }
    void OnAuxiliarySignal(long d, long c, long s, long n, long k) override { m_Log.OnAuxiliarySignal(d, c, s, n, k); }
    void OnStateChanged(long d, long c, long p, long k) override { m_Log.OnStateChanged(d, c, p, k); }
    void OnBarcodeID(long, long, long, LPCTSTR, long) override {}

private:
    RecordingEvents& m_Log;
};

// Writes "close:<channel>" and "det-run:<channel>" to the log, then lets the runtime's detector do
// its work.
class FakeDetector : public CPBDetectorSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_FakeDetector; }
    bool OnInstrumentClose() override;
    void OnRunStart() override;
    // Borrowed from the FakeDevice that the channel was made for; it is valid only as long as that
    // device's log.
    std::vector<std::string>* m_pLog = nullptr;
};

// Logs run starts as "pda-run:<channel>", so their order relative to the detectors shows in the
// shared log. It records no close.
class FakePDA : public CPBPDADetectorSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_FakePDA; }
    void OnRunStart() override;
    std::vector<std::string>* m_pLog = nullptr;
};

class FakeFactory;

class FakeDevice : public CIndivisibleDevice {
public:
    explicit FakeDevice(FakeFactory& factory) : m_Factory(factory) {}
    ~FakeDevice() override;
    void CreateSubDevices() override;
    bool GetInputMask(BYTE* mask) override;
    bool GetOutputMask(BYTE* mask) override;
    // Text 118 is the device's own: the incoming text, "/", then who asked
    // ("device" or "channel <n>"); other texts are the runtime's.
    bool GetDeviceText(CSubDevice* sub, long value, CString& text) override;
    // Null when the device has no configuration or one of another type; callers have to check.
    FakeRWConfig* GetFakeConfig() const { return dynamic_cast<FakeRWConfig*>(GetRWConfig()); }
    std::vector<std::string> m_Log;  // hook calls in order

protected:
    // Has to match what CreateSubDevices builds from the same configuration, kind by kind.
    long GetConfiguredChannelCount(REFCLSID kind) override;
    void GetConfiguredKinds(std::vector<GUID>& kinds) override;

private:
    FakeFactory& m_Factory;
};

// Makes the module's objects on request and passes each to the caller with plain new. Creators for
// protocols of the device, pipes, printing and dialogs return null, so tests of those need another
// source.
class FakeFactory : public IControlModuleFactory {
public:
    explicit FakeFactory(std::string name) : m_Name(std::move(name)) {}
    CDevice* CreateDevice(long devNo) override;
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override { return nullptr; }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return nullptr; }
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
    CString GetName() override { return CString(); }

    std::string m_Name;
    // Compared with the destroyed count, this shows whether devices are still alive: 2 made and 1
    // destroyed leaves one.
    std::atomic<int> m_nDevicesMade{0};
    std::atomic<int> m_nDevicesDestroyed{0};
    // Every device this factory made records its hooks here too.
    bool m_bProtocolAnswer = true;
};

// A module: its own framework state, application and factory.
struct FakeModule {
    // Declared first and so destroyed last, after the factory; the constructor, destructor and
    // addDevice make it current while they run.
    AFX_MODULE_STATE state{TRUE};
    FakeFactory factory;
    // Created in the constructor and deleted in the destructor; it holds a pointer to the factory
    // above.
    CCtrlApp* app = nullptr;

    explicit FakeModule(const char* name);
    ~FakeModule();
    // Not copyable: the application points at this object's factory and a copy would delete the
    // same application twice.
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;

    // Makes and registers device `devNo` inside the module (as AddDev does).
    FakeDevice* addDevice(long devNo);
};

}  // namespace kvo::sdk::test
