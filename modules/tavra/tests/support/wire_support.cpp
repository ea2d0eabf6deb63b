/*
 * Gives the wire tests a module with its own framework state, whose factory makes recording
 * devices, channels and pipes, and a simulated instrument to connect them to. AddDevice takes a
 * device from the factory, writes the channel counts, registers it and then has its channels made.
 * Configure points such a device at the simulator's port. Input edges and pipe trace lines are
 * kept in locked lists that are handed out as copies, and the byte helpers lay out payloads by
 * offset.
 */
#include "wire_support.h"

#include <cstring>
#include <thread>

#include "Buffers.h"
#include "DetectorState.h"
#include "TavraClassIds.h"
#include "TavraPipeProtocol.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TCPPipe2.h"

namespace tavra_wire {

template <class Base>
std::vector<double> WireSubDevice<Base>::Drain() {
    // Reads blocks of up to 256 values until GetData fails or delivers none. The count goes in as
    // the room in the block and comes back as the number delivered, so it is set anew for each
    // round.
    std::vector<double> all;
    double block[256];
    for (;;) {
        long count = 256;
        if (!this->GetData(block, count) || count <= 0) break;
        all.insert(all.end(), block, block + count);
    }
    return all;
}
// The body of Drain is in this source file, so the two kinds the tests use are instantiated here
// for the linker.
template class WireSubDevice<CPBDetectorSubDevice>;
template class WireSubDevice<CPBPDADetectorSubDevice>;

void WireDevice::OnInputChanged(int index, bool state) {
    {
        // The lock ends with the inner block, so the base class handler runs without it and may
        // lead back to Edges() without a deadlock.
        std::lock_guard<std::mutex> lock(m_EdgeLock);
        m_Edges.push_back({index, state});
    }
    CTavraDevice::OnInputChanged(index, state);
}

std::vector<WireDevice::Edge> WireDevice::Edges() const {
    std::lock_guard<std::mutex> lock(m_EdgeLock);
    return m_Edges;
}

// ---- factory ---------------------------------------------------------------------------------

CDevice* WireFactory::CreateDevice(long devNo) {
    auto* device = new WireDevice;
    device->Init(devNo);
    return device;
}

CSubDevice* WireFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    if (kind == TAVRA_CLSID_DETECTOR)
        sub = new WireDetector(&TAVRA_CLSID_DETECTOR);
    else if (kind == TAVRA_CLSID_MATHDETECTOR)
        sub = new WireDetector(&TAVRA_CLSID_MATHDETECTOR);
    else if (kind == TAVRA_CLSID_PDADETECTOR)
        sub = new WirePDA(&TAVRA_CLSID_PDADETECTOR);
    else
        return nullptr;
    sub->Init(device);
    return sub;
}

CPipe* WireFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) {
    auto* pipe = new CTCPPipe2;
    if (pipeConfig) pipe->SetConfig(pipeConfig);
    // The sink holds a pointer to this factory, so the factory must outlive the tracing of its
    // pipes. They share one list, hence the lock.
    pipe->SetTraceSink([this](const std::wstring& line) {
        std::lock_guard<std::mutex> lock(m_TraceLock);
        m_TraceLines.push_back(line);
    });
    return pipe;
}

std::vector<std::wstring> WireFactory::TraceLines() const {
    std::lock_guard<std::mutex> lock(m_TraceLock);
    return m_TraceLines;
}

IPipeProtocol* WireFactory::CreatePipeProtocol(CDevice*, int) { return new CTavraPipeProtocol; }

CROConfig* WireFactory::CreateROConfig(CKeyNode* node) {
    auto* config = new CTavraROConfig;
    // Defaults come first, so a null node yields a default configuration. If loading fails, the
    // half-filled object is deleted and the caller gets null.
    config->SetDefault();
    if (node && !config->Load(node)) {
        delete config;
        return nullptr;
    }
    return config;
}

CRWConfig* WireFactory::CreateRWConfig(CKeyNode* node) {
    auto* config = new CTavraRWConfig;
    // Same contract as CreateROConfig: defaults, then the node's values, and null if they fail to
    // load.
    config->SetDefault();
    if (node && !config->Load(node)) {
        delete config;
        return nullptr;
    }
    return config;
}

IState* WireFactory::CreateState(REFCLSID) { return new CDetectorState; }

CBaseFIFOBuffer* WireFactory::CreateDataBuffer(REFCLSID kind) { return RuntimeFactoryOperationA(kind); }

// ---- module ------------------------------------------------------------------------------------

WireModule::WireModule() {
    AFX_MANAGE_STATE(&m_State);
    m_pApp = new CCtrlApp(L"TavraWireTest");
    m_pApp->SetFactory(&m_Factory);
    m_pApp->InitInstance();
}

WireModule::~WireModule() {
    AFX_MANAGE_STATE(&m_State);
    // The application is shut down and deleted while m_Factory and m_State still exist; as members
    // they are destroyed after this body.
    m_pApp->ExitInstance();
    delete m_pApp;
}

WireDevice* WireModule::AddDevice(long devNo, long detectors, long maths, bool pda) {
    AFX_MANAGE_STATE(&m_State);
    auto* device = static_cast<WireDevice*>(m_Factory.CreateDevice(devNo));
    // The counts must be in place before EnsureSubDevices below, which makes the channels from
    // them.
    if (CTavraRWConfig* rw = device->GetRWConfig()) {
        rw->m_nChannels = detectors;
        rw->m_nMathChannels = maths;
        rw->m_bEnablePDA = pda;
    }
    if (RegisterDevice(device) != 0) {
        delete device;
        return nullptr;
    }
    device->EnsureSubDevices();
    return device;
}

void WireModule::SetDemo(bool on) {
    AFX_MANAGE_STATE(&m_State);
    SetDemoMode(on ? 1 : 0);
}

// ---- the instrument ------------------------------------------------------------------

SimInstrument::SimInstrument(int host, kvo::sim::tavra::Options options) : m_nHost(host) {
    m_pEndpoint = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::TavraModel>(std::move(options)),
                                                          "127.0.0." + std::to_string(host), 0);
}

SimInstrument::~SimInstrument() { m_pEndpoint->stop(); }

void SimInstrument::Configure(CTavraDevice* device) const {
    CTavraRWConfig* rw = device->GetRWConfig();
    rw->m_nInterface = CTavraRWConfig::INTERFACE_LAN;
    // The host number is cut to a byte here but written out in full in the endpoint's address, so
    // it must lie within 0 to 255 for the two to agree.
    rw->m_TCPPipeConfig.SetAddress(127, 0, 0, static_cast<BYTE>(m_nHost), m_pEndpoint->port());
}

void SimInstrument::WithModel(const std::function<void(kvo::sim::TavraModel&)>& fn) {
    m_pEndpoint->withModel([&](kvo::sim::Model& model, kvo::sim::Session&) {
        fn(static_cast<kvo::sim::TavraModel&>(model));
    });
}

// ---- payloads --------------------------------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the deadline, so a condition met during the final sleep still counts
    // and a limit of zero tests once.
    return done();
}

void Put16(std::vector<BYTE>& b, size_t at, unsigned value) {
    // Low byte first: 0x98E1 is stored as E1 98. Higher bits of the value are dropped, and the
    // vector must already reach past at + 1.
    b[at] = static_cast<BYTE>(value);
    b[at + 1] = static_cast<BYTE>(value >> 8);
}

void Put32(std::vector<BYTE>& b, size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(value >> (8 * i));
}

void PutFloat(std::vector<BYTE>& b, size_t at, float value) {
    DWORD bits;
    // Copies the bit pattern without converting the number: 1.0f is 0x3F800000 and is stored as 00
    // 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    Put32(b, at, bits);
}

}  // namespace tavra_wire
