#include "ulvo_wire_peer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "UlvoPipeProtocol.h"
#include "UlvoROConfig.h"
#include "sync_frame_reference.h"

namespace ulvo_wire {

Bytes UlvoPeer::Answer(const BYTE* data, DWORD length) {
    // A request the instrument takes: sync bytes, header, payload as
    // announced and a CRC that checks.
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
    seen.push_back({static_cast<WORD>(sequence), code, payload});
    if (forward) return forward(Bytes(data, data + length));
    const auto script = replies.find(code);
    const auto fault = faults.find(code);
    Fault what = fault != faults.end() ? fault->second : Fault::Answer;
    if (what == Fault::Answer && script == replies.end()) what = Fault::Refuse;
    const Bytes body = script != replies.end() ? script->second : Bytes{};
    switch (what) {
        case Fault::Answer:
            return sync_frame_ref::reply(sequence, code, body);
        case Fault::Refuse:
            return sync_frame_ref::reply(sequence, 0x8005, {});
        case Fault::Silent:
            return {};
        case Fault::WrongSequence:
            return sync_frame_ref::reply((sequence + 1) & 0xFFFF, code, body);
        case Fault::BadCrc: {
            Bytes frame = sync_frame_ref::reply(sequence, code, body);
            frame.back() ^= 0x5A;
            return frame;
        }
        case Fault::Cut: {
            Bytes frame = sync_frame_ref::reply(sequence, code, body);
            frame.resize(frame.size() / 2);
            return frame;
        }
        case Fault::Garbage:
            return Bytes{0xB3, 0x00, 0x12, 0xB3, 0x8F, 0xFF, 0xFF};
    }
    return {};
}

std::vector<WORD> UlvoPeer::Codes() const {
    std::vector<WORD> codes;
    for (const UlvoSeenRequest& r : seen) codes.push_back(r.code);
    return codes;
}

bool UlvoPeerPipe::Open() {
    m_bOpen = true;
    return CPipe::Open();
}

bool UlvoPeerPipe::Write(const BYTE* data, DWORD length, DWORD* written) {
    const Bytes answer = m_pPeer->Answer(data, length);
    m_Inbox.insert(m_Inbox.end(), answer.begin(), answer.end());
    if (written) *written = length;
    return true;
}

bool UlvoPeerPipe::Read(BYTE* buffer, DWORD capacity, DWORD* read) {
    const DWORD n = std::min<DWORD>(capacity, static_cast<DWORD>(m_Inbox.size()));
    if (n == 0) {
        // Nothing will come: let the waiting exchange's clock run out
        // without spinning a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        std::memcpy(buffer, m_Inbox.data(), n);
        m_Inbox.erase(m_Inbox.begin(), m_Inbox.begin() + n);
    }
    if (read) *read = n;
    return true;
}

CDevice* UlvoWireFactory::CreateDevice(long devNo) {
    auto* device = new UlvoWireDevice;
    device->Init(devNo);
    return device;
}

IPipeProtocol* UlvoWireFactory::CreatePipeProtocol(CDevice*, int) { return new CUlvoPipeProtocol; }

CROConfig* UlvoWireFactory::CreateROConfig(CKeyNode* node) {
    auto* config = new CUlvoROConfig;
    config->SetDefault();
    if (node) config->Load(node);
    return config;
}

UlvoWireModule::UlvoWireModule() : m_pState(AfxGetStaticModuleState()) {
    AFX_MANAGE_STATE(m_pState);
    m_pApp = new CCtrlApp(L"UlvoWireTest");
    m_pApp->SetFactory(&m_Factory);
    m_pApp->InitInstance();
    m_pDevice.reset(static_cast<UlvoWireDevice*>(m_Factory.CreateDevice(1)));
    m_pDevice->OpenPipe();
}

UlvoWireModule::~UlvoWireModule() {
    AFX_MANAGE_STATE(m_pState);
    m_pDevice.reset();
    m_pApp->ExitInstance();
    delete m_pApp;
}

void UlvoWireModule::SetDemo(bool on) {
    AFX_MANAGE_STATE(m_pState);
    SetDemoMode(on ? 1 : 0);
}

Bytes UlvoIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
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

Bytes UlvoSpecPayload(const char* text) {
    Bytes b(20, 0);
    std::memcpy(b.data(), text, std::min<size_t>(std::strlen(text), 20));
    return b;
}

}  // namespace ulvo_wire
