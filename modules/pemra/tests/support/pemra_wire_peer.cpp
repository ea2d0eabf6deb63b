#include "pemra_wire_peer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "HiResTimer.h"
#include "PemraPipeProtocol.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "sync_frame_reference.h"

namespace pemra_wire {

Bytes PemraPeer::Answer(const BYTE* data, DWORD length) {
    if (length < 12 || data[0] != 0x67 || data[1] != 0x1E) {
        ++damaged;
        return {};
    }
    const unsigned payloadLength = unsigned(data[2]) << 8 | data[3];
    const unsigned sequence = unsigned(data[4]) << 8 | data[5];
    const WORD code = static_cast<WORD>(data[6] << 8 | data[7]);
    const Bytes payload(data + 8, data + length - 4);
    if (length != payloadLength + 12 ||
        sync_frame_ref::request(sequence, code, payload) != Bytes(data, data + length)) {
        ++damaged;
        return {};
    }
    seen.push_back({static_cast<WORD>(sequence), code, payload, GetHiResTimeMs()});
    Bytes body;
    bool scripted = false;
    if (auto q = queued.find(code); q != queued.end() && !q->second.empty()) {
        body = q->second.front();
        q->second.pop_front();
        scripted = true;
    } else if (auto r = replies.find(code); r != replies.end()) {
        body = r->second;
        scripted = true;
    }
    const auto fault = faults.find(code);
    Fault what = fault != faults.end() ? fault->second : scripted ? Fault::Answer : Fault::Refuse;
    switch (what) {
        case Fault::Answer:
            return sync_frame_ref::reply(sequence, code, body);
        case Fault::Refuse:
            return sync_frame_ref::reply(sequence, 0x8003, {});
        case Fault::Silent:
            return {};
        case Fault::WrongSequence:
            return sync_frame_ref::reply((sequence + 1) & 0xFFFF, code, body);
        case Fault::BadCrc: {
            Bytes frame = sync_frame_ref::reply(sequence, code, body);
            frame.back() ^= 0x3C;
            return frame;
        }
        case Fault::Cut: {
            Bytes frame = sync_frame_ref::reply(sequence, code, body);
            frame.resize(frame.size() - 3);
            return frame;
        }
    }
    return {};
}

std::vector<WORD> PemraPeer::Codes() const {
    std::vector<WORD> codes;
    for (const PemraSeenRequest& r : seen) codes.push_back(r.code);
    return codes;
}

std::vector<WORD> PemraPeer::CommandCodes() const {
    std::vector<WORD> codes;
    for (const PemraSeenRequest& r : seen)
        if (r.code != 0x0100) codes.push_back(r.code);
    return codes;
}

void PemraPeer::Acknowledge(std::initializer_list<WORD> codes) {
    for (WORD code : codes) replies[code] = {};
}

bool PemraPeerPipe::Open() {
    m_bOpen = true;
    return CPipe::Open();
}

bool PemraPeerPipe::Write(const BYTE* data, DWORD length, DWORD* written) {
    const Bytes answer = m_pPeer->Answer(data, length);
    m_Inbox.insert(m_Inbox.end(), answer.begin(), answer.end());
    if (written) *written = length;
    return true;
}

bool PemraPeerPipe::Read(BYTE* buffer, DWORD capacity, DWORD* read) {
    const DWORD n = std::min<DWORD>(capacity, static_cast<DWORD>(m_Inbox.size()));
    if (n == 0) {
        // Nothing more will come: let the exchange's clock run out without
        // spinning a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        std::memcpy(buffer, m_Inbox.data(), n);
        m_Inbox.erase(m_Inbox.begin(), m_Inbox.begin() + n);
    }
    if (read) *read = n;
    return true;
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
