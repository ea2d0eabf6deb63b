// The instrument logs and board records that every instrument on the
// sync-word wire keeps alike: the error-log chunk (command 0x0034), the event
// (component) log chunk (0x0038) and the electronics board record (0x0012).
// A module's report protocol fetches the replies on the dialog's thread and
// hands them here; these functions read only the bytes they are given
// (bounded by the length given) and append to the caller's list. Pure, any
// thread.
#pragma once

#include "ErrorLogList.h"
#include "EventLogList.h"
#include "InfoItemList.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum : WORD {
    SYNC_CMD_BOARD = 0x0012,
    SYNC_CMD_ERROR_LOG = 0x0034,
    SYNC_CMD_EVENT_LOG = 0x0038,
};

constexpr int SYNC_BOARD_SIZE = 60;
constexpr int SYNC_BOARD_COUNT = 4;  // main, display, power, Ethernet module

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
int DecodeSyncEventLogChunk(const BYTE* reply, int length, WORD first, EventLogList& list, int* announced = nullptr);

// The lines of board `index` (0..3) from its 60-byte record: hardware id,
// firmware and unique number, as far as the board has them. False, nothing
// appended, for another index or a shorter record.
bool AddSyncBoardLines(int index, const BYTE* reply, int length, InfoItemList& list);
