#include "SyncFrameFormat.h"

#include <algorithm>
#include <utility>

#include "Device.h"
#include "Protocol.h"
#include "SubDevice.h"
#include "kvobase.h"

CSyncFrameFormat::CSyncFrameFormat(CProtocolCommand* protocol, LPCTSTR source)
    : CBigEndianFormat(protocol), m_pszSource(source ? source : L"CSyncFrameFormat") {}

namespace {

// The device a protocol object talks to.
CDevice* ExchangeDevice(CProtocolCommand* protocol) {
    if (auto* device = dynamic_cast<CDeviceProtocol*>(protocol)) return device->GetDevice();
    if (auto* sub = dynamic_cast<CSubDeviceProtocol*>(protocol))
        return sub->GetSubDevice() ? sub->GetSubDevice()->GetDevice() : nullptr;
    return nullptr;
}

}  // namespace

CSyncFrameFormat::~CSyncFrameFormat() { EndExchange(); }

void CSyncFrameFormat::EndExchange() {
    if (CDevice* device = std::exchange(m_pExchangeDevice, nullptr)) device->EndExchange();
}

void CSyncFrameFormat::PutCommand(WORD code, const void* data, WORD len) {
    if (!m_pExchangeDevice) {
        m_pExchangeDevice = ExchangeDevice(GetProtocol());
        if (m_pExchangeDevice) m_pExchangeDevice->BeginExchange();
    }
    if (len != 0 && !data) {
        // The header still announces `len`: the frame layer then cannot
        // complete the request, and it ends with a time-out rather than
        // reaching the instrument without the payload it needs.
        KvoAssertFailed(m_pszSource, __LINE__, L"len == 0 || data");
    }
    PutWord(SYNC_REQUEST_WORD);
    PutWord(len);
    PutWord(0);
    PutWord(code);
    if (len != 0 && data) WriteBytes(static_cast<const BYTE*>(data), len);
}

bool CSyncFrameFormat::ReadHeader(WORD& code, WORD& length) {
    if (GetReplyLength() < SYNC_HEADER_SIZE) return false;
    SetReadPos(0);
    WORD sync = 0, sequence = 0;
    return GetWord(sync) && GetWord(length) && GetWord(sequence) && GetWord(code);
}

bool CSyncFrameFormat::Accept(WORD expected, WORD minLen, WORD& length) {
    WORD code = 0;
    if (!ReadHeader(code, length)) return false;
    return code < SYNC_ERROR_REPLY && code == expected && length >= minLen;
}

bool CSyncFrameFormat::CopyPayload(void* dest, int count) {
    if (!dest || count == 0) return true;
    // The length field is the instrument's word; the bytes received bound
    // what is read.
    if (GetRemaining() < count) return false;
    return ReadBytes(static_cast<BYTE*>(dest), count);
}

bool CSyncFrameFormat::ReadReply(WORD code, void* dest, WORD len) {
    const ExchangeEnd end{this};
    WORD length = 0;
    return Accept(code, len, length) && CopyPayload(dest, len);
}

bool CSyncFrameFormat::ReadReplyUpTo(WORD code, void* dest, WORD minLen, WORD maxLen) {
    const ExchangeEnd end{this};
    WORD length = 0;
    return Accept(code, minLen, length) && CopyPayload(dest, std::min(length, maxLen));
}

bool CSyncFrameFormat::ReadReplyAll(WORD code, void* dest, WORD capacity, WORD minLen, WORD* outLen) {
    const ExchangeEnd end{this};
    WORD length = 0;
    if (!Accept(code, minLen, length)) return false;
    if (!CopyPayload(dest, std::min(length, capacity))) return false;
    if (outLen) *outLen = length;
    return true;
}

bool CSyncFrameFormat::ReadReplyHeader() {
    const ExchangeEnd end{this};
    WORD code = 0, length = 0;
    return ReadHeader(code, length) && code < SYNC_ERROR_REPLY;
}
