#include "SyncFrameLogs.h"

#include <algorithm>

#include "SyncFrame.h"

namespace {

// The records a chunk really holds: the count it announces, cut to what was
// asked and to the payload that came.
int ChunkRecords(const BYTE* reply, int length, WORD first, int most, int recordSize, int* announced) {
    if (!reply || length < SYNC_LOG_HEAD || SyncWordAt(reply) != first) return -1;
    const int claimed = std::min<int>(SyncWordAt(reply + 2), most);
    if (announced) *announced = claimed;
    return std::min(claimed, (length - SYNC_LOG_HEAD) / recordSize);
}

CBitMask64 Mask64(const BYTE* p) { return CBitMask64(SyncDWordAt(p + 4), SyncDWordAt(p)); }

// Board records carry their numbers least significant byte first.
unsigned U16Lsb(const BYTE* p, int at) { return p[at] | unsigned(p[at + 1]) << 8; }

}  // namespace

int DecodeSyncErrorLogChunk(const BYTE* reply, int length, WORD first, SyncErrorTextFn errorText, ErrorLogList& list,
                            int* announced) {
    const int n = ChunkRecords(reply, length, first, SYNC_ERROR_LOG_CHUNK, SYNC_ERROR_LOG_RECORD, announced);
    for (int k = 0; k < n; ++k) {
        const BYTE* r = reply + SYNC_LOG_HEAD + k * SYNC_ERROR_LOG_RECORD;
        ErrorLogEntry entry;
        entry.m_nID = SyncWordAt(r);
        entry.m_nState = r[2];
        entry.m_nPreviousState = r[3];
        entry.m_dHours = SyncDWordAt(r + 4) / 3600.0;
        entry.m_Errors = Mask64(r + 8);
        entry.m_Warnings = Mask64(r + 16);
        entry.m_strText.Format(L"f:%08X", SyncDWordAt(r + 24));
        for (int bit = 0; bit < 64; ++bit)
            if (entry.m_Errors.IsSet(bit))
                entry.m_strText.AppendFormat(L", ERR%02d:%s", bit, errorText ? errorText(bit).GetString() : L"");
        list.push_back(entry);
    }
    return n;
}

int DecodeSyncEventLogChunk(const BYTE* reply, int length, WORD first, EventLogList& list, int* announced) {
    const int n = ChunkRecords(reply, length, first, SYNC_EVENT_LOG_CHUNK, SYNC_EVENT_LOG_RECORD, announced);
    for (int k = 0; k < n; ++k) {
        const BYTE* r = reply + SYNC_LOG_HEAD + k * SYNC_EVENT_LOG_RECORD;
        EventLogEntry entry;
        // The entry keeps seconds in a signed field; the instrument's clock
        // stays far below its end.
        entry.Set(SyncWordAt(r), SyncWordAt(r + 2), static_cast<LONG>(SyncDWordAt(r + 4)),
                  SyncTextAt(r + 8, SYNC_EVENT_LOG_RECORD - 8));
        list.push_back(entry);
    }
    return n;
}

bool AddSyncBoardLines(int index, const BYTE* reply, int length, InfoItemList& list) {
    static constexpr LPCTSTR kPrefix[] = {L"MainBoard", L"DispBoard", L"PowerBoard", L"EthModule"};
    if (!reply || length < SYNC_BOARD_SIZE || index < 0 || index >= SYNC_BOARD_COUNT) return false;
    const CString prefix = kPrefix[index];
    const unsigned firmware = U16Lsb(reply, 44);
    CString fw, hw;
    fw.Format(L"%d.%d", static_cast<int>(firmware / 100), static_cast<int>(firmware % 100));
    hw.Format(L"%04X", U16Lsb(reply, 50));
    // The Ethernet module reports its firmware alone; the power board has
    // no unique number.
    if (index < 3) list.Add(prefix + L"HW", hw);
    list.Add(prefix + L"FW", fw);
    if (index < 2) list.Add(prefix + L"UN", SyncTextAt(reply + 16, 28));
    return true;
}
