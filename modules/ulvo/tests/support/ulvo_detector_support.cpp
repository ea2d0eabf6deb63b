/*
 * Stands up an Ulvo device with one detector inside the test program and records what it reports.
 * The module's constructor gives a factory to the application object, makes the device through it,
 * binds the event sink and opens the pipe. Requests then go to the scripted peer until
 * UseSimulator turns the factory to sockets and reopens the pipe. The event sink appends calls
 * under a mutex and hands them back as filtered copies. Two free functions lay out status and data
 * replies byte by byte for tests to script.
 */
#include "ulvo_detector_support.h"

#include <cstring>

#include "Buffers.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Pipe.h"
#include "SyncFrame.h"
#include "UlvoPipeProtocol.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorProtocol.h"

namespace ulvo_detector_test {

// The slots a, b and c change meaning with the kind of call; here they are severity, error and 0.
// A null message is stored as empty text, because a std::wstring must not be built from a null
// pointer.
void UlvoDetectorEvents::OnError(long, long, long severity, long error, LPCTSTR msg, long) {
    std::lock_guard g(m_Lock);
    m_Calls.push_back({"error", severity, error, 0, msg ? msg : L""});
}

void UlvoDetectorEvents::OnStart(long, long, long type, long pin, long value, long) {
    std::lock_guard g(m_Lock);
    m_Calls.push_back({"start", type, pin, value, L""});
}

void UlvoDetectorEvents::OnAuxiliarySignal(long, long, long signal, long count, long) {
    std::lock_guard g(m_Lock);
    m_Calls.push_back({"signal", signal, count, 0, L""});
}

void UlvoDetectorEvents::OnData(long, long, long count, long) {
    std::lock_guard g(m_Lock);
    m_Calls.push_back({"data", count, 0, 0, L""});
}

// Returns copies in order of arrival, so the caller can walk them without the lock while further
// events come in.
std::vector<UlvoDetectorEvents::Call> UlvoDetectorEvents::Calls(const std::string& what) const {
    std::lock_guard g(m_Lock);
    std::vector<Call> out;
    for (const Call& c : m_Calls)
        if (c.what == what) out.push_back(c);
    return out;
}

void UlvoDetectorTestDevice::CreateSubDevices() {
    auto* detector = new CUlvo_Detector;
    detector->Init(this);
    m_SubDeviceSet.Add(detector);
}

// The peer is borrowed, not owned. The module declares m_Peer before m_pFactory, so the peer is
// destroyed after the factory.
class UlvoDetectorModule::Factory : public IControlModuleFactory {
public:
    explicit Factory(ulvo_wire::UlvoPeer* peer) : m_pPeer(peer) {}
    CDevice* CreateDevice(long devNo) override {
        auto* device = new UlvoDetectorTestDevice;
        device->Init(devNo);
        return device;
    }
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID) override { return nullptr; }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* sub) override { return new CUlvo_DetectorProtocol(sub); }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    // The flag is read at the moment a pipe is made, so UseSocket changes later pipes and leaves
    // an open one as it is.
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override {
        // The runtime gives the socket its address from the pipe settings.
        if (m_bSocket) return new CSocketPipe;
        return new ulvo_wire::UlvoPeerPipe(m_pPeer);
    }
    void UseSocket() { m_bSocket = true; }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return new CUlvoPipeProtocol; }
    CROConfig* CreateROConfig(CKeyNode*) override {
        auto* config = new CUlvoROConfig;
        config->SetDefault();
        return config;
    }
    CRWConfig* CreateRWConfig(CKeyNode*) override {
        auto* config = new CUlvoRWConfig;
        config->SetDefault();
        return config;
    }
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return new CUlvo_DetectorPoolMethod; }
    IState* CreateState(REFCLSID) override { return new CUlvo_DetectorState; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return new CFIFODataBuffer(10.0); }
    CString GetName() override { return CString(L"UlvoDetectorTest"); }

private:
    ulvo_wire::UlvoPeer* m_pPeer;
    bool m_bSocket = false;
};

UlvoDetectorModule::UlvoDetectorModule()
    : m_pState(AfxGetStaticModuleState()), m_pFactory(std::make_unique<Factory>(&m_Peer)) {
    AFX_MANAGE_STATE(m_pState);
    m_pApp = new CCtrlApp(L"UlvoDetectorTest");
    m_pApp->SetFactory(m_pFactory.get());
    m_pApp->InitInstance();
    // The static_cast holds because this factory's CreateDevice makes exactly that type.
    m_pDevice.reset(static_cast<UlvoDetectorTestDevice*>(m_pFactory->CreateDevice(1)));
    m_pDevice->EnsureSubDevices();
    m_pDevice->SetErrorSink(&m_Events, 0);
    // Index 0 is the detector added by CreateSubDevices; a subdevice of another type would give
    // null here, and the next statement dereferences the result.
    m_pDetector = dynamic_cast<CUlvo_Detector*>(m_pDevice->GetSubDeviceAt(0));
    // The name the device binds from the detector's user record.
    m_pDetector->SetName(m_pDetector->GetDetectorRWConfig()->m_strName);
    m_pDetector->SetEvents(static_cast<ICOMDetectorEvents*>(&m_Events));
    m_pDevice->BindDigIO(ULVO_CLSID_DETECTOR);
    m_pDevice->OpenPipe();
}

// The device goes first, while the application and factory still exist. The application is a raw
// pointer and is deleted by hand; the factory follows as a member after this body.
UlvoDetectorModule::~UlvoDetectorModule() {
    AFX_MANAGE_STATE(m_pState);
    SetDemoMode(0);
    m_pDevice.reset();
    m_pApp->ExitInstance();
    delete m_pApp;
}

void UlvoDetectorModule::SetDemo(bool on) {
    AFX_MANAGE_STATE(m_pState);
    SetDemoMode(on ? 1 : 0);
}

// Flag, interface and address are all set before the reopen, so the new pipe is made from them.
// Nothing here switches back to the scripted peer. The result is that of OpenPipe.
bool UlvoDetectorModule::UseSimulator(BYTE a, BYTE b, BYTE c, BYTE d, WORD port) {
    AFX_MANAGE_STATE(m_pState);
    m_pFactory->UseSocket();
    RW()->m_nInterface = CUlvoRWConfig::INTERFACE_LAN;
    RW()->m_TCPPipeConfig.SetAddress(a, b, c, d, port);
    m_pDevice->ClosePipe();
    return m_pDevice->OpenPipe();
}

std::vector<double> UlvoDetectorModule::ReadStationData() {
    std::vector<double> out(4096);
    // Goes in as the capacity, 4096 values; the vector is then cut to what it holds after the
    // call, and a failed read gives an empty vector.
    long count = static_cast<long>(out.size());
    if (!m_pDetector->GetData(out.data(), count)) count = 0;
    out.resize(static_cast<size_t>(count));
    return out;
}

// Bytes up to index 43 are written whatever the size, so size must be at least 44.
Bytes UlvoStatusReply(size_t size, const UlvoStatusFields& f) {
    Bytes b(size, 0);
    b[0] = static_cast<BYTE>(f.state);
    b[2] = static_cast<BYTE>(f.d2Lamp);
    b[3] = static_cast<BYTE>(f.wLamp);
    SyncPutDWord(&b[4], f.d2Time);
    SyncPutDWord(&b[8], f.wTime);
    SyncPutWord(&b[16], static_cast<WORD>(f.wavelength));
    b[20] = static_cast<BYTE>(f.rate);
    b[26] = static_cast<BYTE>(f.digIn);
    b[27] = static_cast<BYTE>(f.digOut);
    for (int i = 0; i < 8; ++i) {
        // Highest byte first: error 12 is mask 0x1000, which lands as 0x10 in b[34] (i = 6, shift
        // 8).
        b[static_cast<size_t>(28 + i)] = static_cast<BYTE>(f.errors >> (56 - 8 * i));
        b[static_cast<size_t>(36 + i)] = static_cast<BYTE>(f.warnings >> (56 - 8 * i));
    }
    if (size >= 52) SyncPutDWord(&b[48], f.deviceTime);
    if (size >= 60) {
        DWORD bits;
        std::memcpy(&bits, &f.reference, 4);
        // The float's bit pattern is sent, not its value converted to an integer.
        SyncPutDWord(&b[52], bits);
        std::memcpy(&bits, &f.sample, 4);
        SyncPutDWord(&b[56], bits);
    }
    return b;
}

// Eight header bytes, then four per point: three points make 20 bytes, the last starting at offset
// 16. The count field is a WORD, so a block must stay below 65536 points.
Bytes UlvoDataReply(WORD sequence, const std::vector<float>& points, BYTE format0, BYTE format1, WORD divisor) {
    Bytes b(8 + 4 * points.size(), 0);
    SyncPutWord(&b[0], sequence);
    b[2] = format0;
    b[3] = format1;
    SyncPutWord(&b[4], static_cast<WORD>(points.size()));
    SyncPutWord(&b[6], divisor);
    for (size_t i = 0; i < points.size(); ++i) {
        DWORD bits;
        std::memcpy(&bits, &points[i], 4);
        SyncPutDWord(&b[8 + 4 * i], bits);
    }
    return b;
}

}  // namespace ulvo_detector_test
