#include "pemra_wire_peer.h"

#include <algorithm>
#include <cstring>

#include "PemraPipeProtocol.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"

namespace pemra_wire {

std::vector<WORD> PemraPeer::CommandCodes() const {
    std::vector<WORD> codes;
    for (const PemraSeenRequest& r : seen)
        if (r.code != 0x0100) codes.push_back(r.code);
    return codes;
}

void PemraPeer::Acknowledge(std::initializer_list<WORD> codes) {
    for (WORD code : codes) replies[code] = {};
}

CDevice* PemraWireFactory::CreateDevice(long devNo) {
    auto* device = new CPemraDevice;
    device->Init(devNo);
    return device;
}

IPipeProtocol* PemraWireFactory::CreatePipeProtocol(CDevice*, int) { return new CPemraPipeProtocol; }

CROConfig* PemraWireFactory::CreateROConfig(CKeyNode* node) {
    auto* config = new CPemraROConfig;
    if (node) config->Load(node);
    return config;
}

CRWConfig* PemraWireFactory::CreateRWConfig(CKeyNode* node) {
    auto* config = new CPemraRWConfig;
    if (node) config->Load(node);
    return config;
}

PemraWireModule::PemraWireModule() : m_pState(AfxGetStaticModuleState()) {
    AFX_MANAGE_STATE(m_pState);
    m_pApp = new CCtrlApp(L"PemraWireTest");
    m_pApp->SetFactory(&m_Factory);
    m_pApp->InitInstance();
    m_pDevice = MakeDevice(1);
}

PemraWireModule::~PemraWireModule() {
    AFX_MANAGE_STATE(m_pState);
    m_pDevice.reset();
    m_pApp->ExitInstance();
    delete m_pApp;
}

std::unique_ptr<CPemraDevice> PemraWireModule::MakeDevice(long devNo) {
    AFX_MANAGE_STATE(m_pState);
    std::unique_ptr<CPemraDevice> device(static_cast<CPemraDevice*>(m_Factory.CreateDevice(devNo)));
    device->OpenPipe();
    return device;
}

void PemraWireModule::SetDemo(bool on) {
    AFX_MANAGE_STATE(m_pState);
    SetDemoMode(on ? 1 : 0);
}

Bytes PemraStatusPayload(BYTE state, BYTE digOut) {
    Bytes b(48, 0);
    b[0] = state;
    b[21] = digOut;
    return b;
}

Bytes PemraIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
                        BYTE month, BYTE day) {
    Bytes b(50, 0);
    std::memcpy(b.data(), name, std::min<size_t>(std::strlen(name), 16));
    std::memcpy(b.data() + 16, model, std::min<size_t>(std::strlen(model), 4));
    std::memcpy(b.data() + 20, serial, std::min<size_t>(std::strlen(serial), 16));
    b[36] = static_cast<BYTE>(firmware >> 8);
    b[37] = static_cast<BYTE>(firmware);
    b[38] = static_cast<BYTE>(year >> 8);
    b[39] = static_cast<BYTE>(year);
    b[40] = month;
    b[41] = day;
    return b;
}

Bytes PemraSpecPayload(const char* text) {
    Bytes b(20, 0);
    std::memcpy(b.data(), text, std::min<size_t>(std::strlen(text), 20));
    return b;
}

Bytes PemraRackHeader(BYTE kind, BYTE defined, const char* name) {
    Bytes b(40, 0);
    b[2] = kind;
    b[3] = defined;
    std::memcpy(b.data() + 28, name, std::min<size_t>(std::strlen(name), 11));
    return b;
}

Bytes PemraGridRack(const char* name, BYTE columns, BYTE rows, WORD volume, WORD height, BYTE defined) {
    Bytes b = PemraRackHeader(0, defined, name);
    b.resize(56, 0);
    b[48] = columns;
    b[49] = rows;
    b[50] = static_cast<BYTE>(volume >> 8);
    b[51] = static_cast<BYTE>(volume);
    b[52] = static_cast<BYTE>(height >> 8);
    b[53] = static_cast<BYTE>(height);
    return b;
}

}  // namespace pemra_wire
