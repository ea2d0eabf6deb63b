// The instrument logs and board records that every instrument on the
// sync-word wire keeps alike: the error-log chunk (command 0x0034), the event
// (component) log chunk (0x0038), the electronics board record (0x0012) and
// the Ethernet module's record (0x0022). A module's report protocol fetches
// the replies on the dialog's thread and hands them here; these functions
// read only the bytes they are given (bounded by the length given) and append
// to the caller's list. Pure, any thread; ReadSyncLogChunk runs the one
// exchange its caller hands it, on the caller's thread.
#pragma once

#include <vector>

#include "ErrorLogList.h"
#include "EventLogList.h"
#include "InfoItemList.h"
#include "SyncFrame.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum : WORD {
    SYNC_CMD_BOARD = 0x0012,
    SYNC_CMD_ETHERNET = 0x0022,
    SYNC_CMD_ERROR_LOG = 0x0034,
    SYNC_CMD_EVENT_LOG = 0x0038,
};

constexpr int SYNC_BOARD_SIZE = 60;
constexpr int SYNC_BOARD_COUNT = 4;  // main, display, power, Ethernet module
constexpr int SYNC_ETHERNET_SIZE = 34;

// A log chunk is asked as (first index, records wanted) and answered as
// (first index, record count, records). The instrument counts its records
// in 16 bits: no chunk starts at or past SYNC_LOG_INDEX_END.
constexpr int SYNC_LOG_HEAD = 4;
constexpr int SYNC_ERROR_LOG_CHUNK = 100;
constexpr int SYNC_ERROR_LOG_RECORD = 28;
constexpr int SYNC_EVENT_LOG_CHUNK = 32;
constexpr int SYNC_EVENT_LOG_RECORD = 128;
constexpr DWORD SYNC_LOG_INDEX_END = 0x10000;

// The text of an instrument error code, from the module's own table.
using SyncErrorTextFn = CString (*)(int code);

// The records of a chunk reply of `length` payload bytes appended to the
// list, the number appended answered; -1 (nothing appended) when the reply
// is shorter than its head or answers another first index than `first`. The
// record count is cut to the chunk size and to the whole records the payload
// really holds; `announced`, when given, receives the count the instrument
// claimed (cut to the chunk size), so that a caller sees a chunk that came
// short. An error entry's description is "f:%08X" of its flags word, then
// ", ERR%02d:%s" of each set error bit in rising order with its text; its
// time is the operating time in hours.
int DecodeSyncErrorLogChunk(const BYTE* reply, int length, WORD first, SyncErrorTextFn errorText, ErrorLogList& list,
                            int* announced = nullptr);
// The same with a description of the instrument's own, made from the
// record's extra word (offset 24) and its error mask.
using SyncErrorDescribeFn = CString (*)(DWORD extra, const CBitMask64& errors);
int DecodeSyncErrorLogChunkDescribed(const BYTE* reply, int length, WORD first, SyncErrorDescribeFn describe,
                                     ErrorLogList& list, int* announced = nullptr);
int DecodeSyncEventLogChunk(const BYTE* reply, int length, WORD first, EventLogList& list, int* announced = nullptr);

// The lines of board `index` (0..3) from its 60-byte record: hardware id,
// firmware and unique number, as far as the board has them. False, nothing
// appended, for another index or a shorter record.
bool AddSyncBoardLines(int index, const BYTE* reply, int length, InfoItemList& list);

// The lines of the Ethernet module's record: link, connection, address mode,
// IP address, net mask, gateway and MAC address. False, nothing appended,
// for a record shorter than SYNC_ETHERNET_SIZE.
bool AddSyncEthernetLines(const BYTE* reply, int length, InfoItemList& list);

// One chunk of a log from `start` on: asks `wanted` records of `code`
// through `fetch`, decodes what came with `decode` (one of the chunk
// decoders above, bound to its texts) and advances `start` by the records
// appended. True while more can follow: the chunk held `moreFrom` records or
// more and the next index still fits the instrument's 16-bit index. A chunk
// that does not come, answers for another index or holds fewer records than
// it announced ends the reading, and the list's m_strIncomplete says which
// and where, so that a log cut short never passes for a whole one.
//
// `fetch(code, request, requestLength, reply, minLength, capacity, got)`
// is the module's exchange: true when a reply of at least `minLength` bytes
// came, with `got` the bytes copied into `reply` (never more than
// `capacity`).
template <class List, class Fetch, class Decode>
bool ReadSyncLogChunk(Fetch&& fetch, WORD code, int wanted, int recordSize, int moreFrom, DWORD& start, List& list,
                      Decode&& decode) {
    if (start >= SYNC_LOG_INDEX_END) return false;
    const WORD first = static_cast<WORD>(start);
    BYTE request[SYNC_LOG_HEAD];
    SyncPutWord(request, first);
    SyncPutWord(request + 2, static_cast<WORD>(wanted));
    std::vector<BYTE> reply(static_cast<size_t>(SYNC_LOG_HEAD + wanted * recordSize), 0);
    int got = 0;
    if (!fetch(code, request, static_cast<WORD>(sizeof request), reply.data(), static_cast<WORD>(SYNC_LOG_HEAD),
               static_cast<WORD>(reply.size()), got)) {
        list.m_strIncomplete.Format(L"no usable reply to the request from record %u", unsigned(first));
        return false;
    }
    int announced = 0;
    const int n = decode(reply.data(), got, first, list, &announced);
    if (n < 0) {
        list.m_strIncomplete.Format(L"the reply to the request from record %u began at record %u", unsigned(first),
                                    unsigned(SyncWordAt(reply.data())));
        return false;
    }
    start += static_cast<DWORD>(n);
    if (n < announced) {
        list.m_strIncomplete.Format(L"the reply from record %u held %d of the %d records it announced", unsigned(first),
                                    n, announced);
        return false;
    }
    return n >= moreFrom && start < SYNC_LOG_INDEX_END;
}
