#include "SyncFramePipeProtocol.h"

#include <cstring>

#include "kvobase.h"

namespace {

// The module-wide counter: this unit is compiled into each module with hidden
// symbols, so every module library has its own, 0 when it is loaded.
std::atomic<WORD> g_nModuleSequence{0};

}  // namespace

CSyncFramePipeProtocol::CSyncFramePipeProtocol(SyncSequencePolicy policy, LPCTSTR source)
    : m_nPolicy(policy), m_pszSource(source ? source : L"CSyncFramePipeProtocol") {}

CSyncFramePipeProtocol::~CSyncFramePipeProtocol() = default;

WORD CSyncFramePipeProtocol::TakeSequence() {
    std::atomic<WORD>& counter = m_nPolicy == SYNC_SEQUENCE_MODULE ? g_nModuleSequence : m_nSequence;
    return counter.fetch_add(1, std::memory_order_relaxed);  // unsigned: 0xFFFF steps to 0
}

WORD CSyncFramePipeProtocol::PeekSequence() const {
    return (m_nPolicy == SYNC_SEQUENCE_MODULE ? g_nModuleSequence : m_nSequence).load(std::memory_order_relaxed);
}

DWORD CSyncFramePipeProtocol::FrameCrc(CCrc32& crc, const BYTE* frame, int payloadLength) {
    return crc.Calc(frame + 2, static_cast<UINT>(SYNC_HEADER_SIZE - 2 + payloadLength));
}

void CSyncFramePipeProtocol::CompleteFrame(BYTE* frame, int length, int capacity, int* newLength) {
    if (!newLength) return;
    *newLength = length;
    if (!frame || length < SYNC_HEADER_SIZE || capacity < length + SYNC_CRC_SIZE) return;
    const int payload = SyncWordAt(frame + SYNC_OFS_LENGTH);
    if (length != payload + SYNC_HEADER_SIZE) return;
    SyncPutWord(frame + SYNC_OFS_SEQUENCE, TakeSequence());
    SyncPutDWord(frame + length, FrameCrc(m_TxCrc, frame, payload));
    *newLength = length + SYNC_CRC_SIZE;
}

void CSyncFramePipeProtocol::StripChecksum(BYTE* frame, int length, int* outLength) {
    if (!outLength) return;
    *outLength = length;
    if (frame && length >= SYNC_MIN_FRAME && length == SyncWordAt(frame + SYNC_OFS_LENGTH) + SYNC_MIN_FRAME)
        *outLength = length - SYNC_CRC_SIZE;
}

bool CSyncFramePipeProtocol::FindFrame(int, int, BYTE** cursor, int length, int* frameLength) {
    if (!cursor) return false;
    if (length < 1) {
        KvoAssertFailed(m_pszSource, __LINE__, L"nLen >= 1");
        return false;
    }
    if (!*cursor) return false;
    BYTE* const begin = *cursor;
    BYTE* const sync = static_cast<BYTE*>(std::memchr(begin, SYNC_REPLY_0, static_cast<size_t>(length)));
    if (!sync) {
        *cursor = nullptr;  // nothing here can begin a frame
        return false;
    }
    const int rest = static_cast<int>(begin + length - sync);
    if (rest > 2 && sync[1] != SYNC_REPLY_1) {
        // A false sync byte is passed over with the byte behind it, unless
        // that byte is a sync byte itself: a stray B3 right before a frame
        // must not cost the frame.
        *cursor = sync + (sync[1] == SYNC_REPLY_0 ? 1 : 2);
        return false;
    }
    if (rest < SYNC_MIN_FRAME) {
        *cursor = sync;  // wait for the header
        return false;
    }
    const int payload = SyncWordAt(sync + SYNC_OFS_LENGTH);
    if (payload > SYNC_MAX_PAYLOAD) {
        *cursor = sync + 2;
        return false;
    }
    if (rest < payload + SYNC_MIN_FRAME) {
        *cursor = sync;  // wait for the rest of the frame
        return false;
    }
    if (FrameCrc(m_RxCrc, sync, payload) != SyncDWordAt(sync + SYNC_HEADER_SIZE + payload)) {
        *cursor = sync + 2;
        return false;
    }
    *cursor = sync;
    if (frameLength) *frameLength = payload + SYNC_MIN_FRAME;
    return true;
}

bool CSyncFramePipeProtocol::IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) {
    if (!request || !reply || requestLength < SYNC_MIN_FRAME || replyLength < SYNC_HEADER_SIZE) return false;
    if (request[0] != SYNC_REQUEST_0 || request[1] != SYNC_REQUEST_1) return false;
    if (SyncWordAt(request + SYNC_OFS_SEQUENCE) != SyncWordAt(reply + SYNC_OFS_SEQUENCE)) return false;
    const WORD code = SyncWordAt(reply + SYNC_OFS_CODE);
    return code == SyncWordAt(request + SYNC_OFS_CODE) || code >= SYNC_ERROR_REPLY;
}
