#include "TavraPipeProtocol.h"

#include <cstring>

#include "kvobase.h"

namespace {

WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

DWORD DWordAt(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

constexpr BYTE kDeviceMagicLo = static_cast<BYTE>(TAVRA_DEVICE_MAGIC & 0xFF);  // E1
constexpr BYTE kDeviceMagicHi = static_cast<BYTE>(TAVRA_DEVICE_MAGIC >> 8);    // 98
constexpr BYTE kHostMagicLo = static_cast<BYTE>(TAVRA_HOST_MAGIC & 0xFF);      // CD
constexpr BYTE kHostMagicHi = static_cast<BYTE>(TAVRA_HOST_MAGIC >> 8);        // F1
constexpr int kMinFrame = TAVRA_HEADER_SIZE + TAVRA_CRC_SIZE;

}  // namespace

CTavraPipeProtocol::CTavraPipeProtocol() = default;

CTavraPipeProtocol::~CTavraPipeProtocol() = default;

DWORD CTavraPipeProtocol::FrameCrc(CCrc32& crc, const BYTE* data, int len) {
    crc.Reset();
    return crc.CalcWordCrc(data, static_cast<UINT>(len));
}

void CTavraPipeProtocol::CompleteFrame(BYTE* frame, int len, int capacity, int* outLen) {
    if (!outLen) return;
    *outLen = len;
    // A request we cannot complete goes out as it is; the instrument ignores
    // it and the exchange ends with its time-out.
    if (!frame || len < TAVRA_HEADER_SIZE || capacity < len + TAVRA_CRC_SIZE) return;
    if (len != Word(frame + 4) + TAVRA_HEADER_SIZE) return;
    frame[2] = frame[3] = 0;
    const DWORD crc = FrameCrc(m_Crc, frame, len);
    for (int i = 0; i < 4; ++i) frame[len + i] = static_cast<BYTE>(crc >> (8 * i));
    *outLen = len + TAVRA_CRC_SIZE;
}

void CTavraPipeProtocol::StripChecksum(BYTE* frame, int len, int* outLen) {
    if (!outLen) return;
    *outLen = len;
    if (frame && len >= kMinFrame && len == Word(frame + 4) + kMinFrame) *outLen = len - TAVRA_CRC_SIZE;
}

bool CTavraPipeProtocol::FindFrame(int, int, BYTE** cursor, int len, int* frameLen) {
    if (!cursor) return false;
    if (len < 1 || !*cursor) {
        if (len < 1) KvoAssertFailed(__FILE__, __LINE__, "nLen >= 1");
        *cursor = nullptr;
        return false;
    }
    BYTE* const begin = *cursor;
    BYTE* const end = begin + len;
    BYTE* p = static_cast<BYTE*>(std::memchr(begin, kDeviceMagicLo, static_cast<size_t>(len)));
    if (!p) {
        *cursor = nullptr;  // nothing here can begin a frame
        return false;
    }
    const int rest = static_cast<int>(end - p);
    if (rest >= 2 && p[1] != kDeviceMagicHi) {
        // A lone E1: only this byte is passed over, so that an E1 E1 98 ...
        // sequence still yields the frame that starts at the second E1.
        *cursor = p + 1;
        return false;
    }
    if (rest < kMinFrame) {
        *cursor = p;  // wait for the rest
        return false;
    }
    const int payload = Word(p + 4);
    if (payload > TAVRA_MAX_PAYLOAD || payload % 4 != 0) {
        *cursor = p + 2;
        return false;
    }
    if (rest - kMinFrame < payload) {
        *cursor = p;  // incomplete frame
        return false;
    }
    const int covered = TAVRA_HEADER_SIZE + payload;
    if (FrameCrc(m_RxCrc, p, covered) != DWordAt(p + covered)) {
        *cursor = p + 2;
        return false;
    }
    *cursor = p;
    if (frameLen) *frameLen = covered + TAVRA_CRC_SIZE;
    return true;
}

bool CTavraPipeProtocol::IsReplyTo(const BYTE* request, int requestLen, const BYTE* reply, int replyLen) {
    // The code of a reply shorter than a header cannot be read.
    if (!request || !reply || requestLen < kMinFrame || replyLen < TAVRA_HEADER_SIZE) return false;
    if (request[0] != kHostMagicLo || request[1] != kHostMagicHi) return false;
    const WORD replyCode = Word(reply + 6);
    return replyCode == Word(request + 6) || replyCode >= TAVRA_ERROR_REPLY;
}
