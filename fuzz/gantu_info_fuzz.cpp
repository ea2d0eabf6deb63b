// The Gantu pump's information and log replies as the module decodes them:
// the device and pump diagnostics, the wear parts, a board record, the
// Ethernet record, and the error-log and event-log pages.
//
// Input: a first byte choosing the decoder (its value modulo 7), then the
// reply's payload.
//
// Each reader reads nothing past the payload (the copy has exactly its
// length), accepts exactly the payloads long enough for its record, and
// gives one line per field the payload holds (the wear parts always their
// twenty); a log page appends only whole records it holds, never more than
// were asked, and only when it answers for the index asked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GantuDeviceInfoReport.h"
#include "GantuErrorLog.h"
#include "SyncFrameLogs.h"
#include "keytree_input.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void checkDeviceDiag(const BYTE* p, int n) {
    InfoItemList list;
    const bool ok = AddGantuDeviceDiagLines(p, n, list);
    if (ok != (n >= GANTU_DEVICE_DIAG_MIN)) fail();
    // Ten lines always, the leak sensors and the box as far as they came.
    const size_t fields = n >= 40 ? 16 : n >= 28 ? 10 + std::min(4, (n - 28) / 2) + (n >= 38) : 10;
    if (ok && list.size() != fields) fail();
    if (!ok && !list.empty()) fail();
}

void checkPumpDiag(const BYTE* p, int n) {
    InfoItemList list;
    const bool ok = AddGantuPumpDiagLines(p, n, 2, list);
    if (ok != (n >= GANTU_PUMP_DIAG_MIN)) fail();
    if (ok && list.size() != (n >= 22 ? 11u : 10u)) fail();
}

void checkParts(const BYTE* p, int n) {
    InfoItemList list;
    const bool ok = AddGantuPartsLines(p, n, list);
    if (ok != (n >= GANTU_PARTS_INFO_MIN)) fail();
    if (ok && list.size() != 20) fail();
}

void checkBoard(const BYTE* p, int n) {
    if (n < GANTU_BOARD_RECORD_SIZE) return;
    InfoItemList list;
    if (!AddGantuBoardLines(p[0] % 3, p, list) || list.size() != 4) fail();
    if (list[0].GetValue().GetLength() > 16 || list[3].GetValue().GetLength() > 28) fail();
}

void checkEthernet(const BYTE* p, int n) {
    InfoItemList list;
    const bool ok = AddSyncEthernetLines(p, n, list);
    if (ok != (n >= SYNC_ETHERNET_SIZE) || (ok && list.size() != 7)) fail();
}

WORD first(const BYTE* p, int n) { return n >= 2 ? WORD(p[0] << 8 | p[1]) : 0; }

void checkErrorLog(const BYTE* p, int n) {
    ErrorLogList list;
    int announced = -1;
    const int got = DecodeSyncErrorLogChunkDescribed(p, n, first(p, n), &GantuErrorLogDescription, list, &announced);
    if (n < SYNC_LOG_HEAD) {
        if (got != -1 || !list.empty()) fail();
        return;
    }
    if (got < 0 || got > SYNC_ERROR_LOG_CHUNK || got > announced || static_cast<size_t>(got) != list.size()) fail();
    if (SYNC_LOG_HEAD + got * SYNC_ERROR_LOG_RECORD > n) fail();
    for (const ErrorLogEntry& e : list)
        if (e.m_strText.GetLength() != 10 || e.m_nState > 255 || e.m_nPreviousState > 255) fail();
    // Another index than the one asked appends nothing.
    ErrorLogList other;
    if (DecodeSyncErrorLogChunkDescribed(p, n, WORD(first(p, n) + 1), &GantuErrorLogDescription, other) != -1 ||
        !other.empty())
        fail();
}

void checkEventLog(const BYTE* p, int n) {
    EventLogList list;
    const int got = DecodeSyncEventLogChunk(p, n, first(p, n), list);
    if (n < SYNC_LOG_HEAD) {
        if (got != -1) fail();
        return;
    }
    if (got < 0 || got > SYNC_EVENT_LOG_CHUNK || SYNC_LOG_HEAD + got * SYNC_EVENT_LOG_RECORD > n) fail();
    for (const EventLogEntry& e : list)
        if (e.m_strText.GetLength() > SYNC_EVENT_LOG_RECORD - 8) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    if (size == 0 || size > 9000) return 0;
    const std::vector<BYTE> reply(data + 1, data + size);
    const BYTE* p = reply.data();
    const int n = static_cast<int>(reply.size());
    switch (data[0] % 7) {
        case 0:
            checkDeviceDiag(p, n);
            break;
        case 1:
            checkPumpDiag(p, n);
            break;
        case 2:
            checkParts(p, n);
            break;
        case 3:
            checkBoard(p, n);
            break;
        case 4:
            checkEthernet(p, n);
            break;
        case 5:
            checkErrorLog(p, n);
            break;
        default:
            checkEventLog(p, n);
            break;
    }
    return 0;
}
