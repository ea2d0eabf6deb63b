// The lines of the Ulvo detector's device information report and the records
// of its two logs, decoded from the instrument's replies: the parameters
// (method items in the instrument, live status, specification texts), the
// eight service-information blocks, the board versions, the Ethernet module,
// and the error-log and event-log chunks. CUlvoReportProtocol fetches the
// replies on the dialog's thread and hands them here; these functions only
// read the bytes they are given (bounded by the length given) and append to
// the caller's list. Pure, any thread.
#pragma once

#include <map>
#include <vector>

#include "ErrorLogList.h"
#include "EventLogList.h"
#include "InfoItemList.h"
#include "SyncFrameLogs.h"
#include "UlvoStatus.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// Command codes of the information report and the logs.
enum : WORD {
    ULVO_CMD_BOARD = 0x0012,
    ULVO_CMD_ETHERNET = 0x0022,
    ULVO_CMD_ERROR_LOG = 0x0034,
    ULVO_CMD_EVENT_LOG = 0x0038,
    ULVO_CMD_POWER_INFO = 0x0140,
    ULVO_CMD_MOTORS_INFO = 0x0142,
    ULVO_CMD_OPTICS_INFO = 0x0144,
    ULVO_CMD_LAMPS_INFO = 0x0146,
    ULVO_CMD_COOLING_INFO = 0x0148,
    ULVO_CMD_EXANAL_INFO = 0x014A,
    ULVO_CMD_AUTOZERO_INFO = 0x014C,
    ULVO_CMD_CELL_INFO = 0x014D,
    // Method items as the instrument stores them (read codes).
    ULVO_ITEM_RATE = 0x0100,
    ULVO_ITEM_LAMPS = 0x0102,
    ULVO_ITEM_PANEL = 0x0104,
    ULVO_ITEM_FANS = 0x0106,
    ULVO_ITEM_ANALOG_OUT = 0x0108,
    ULVO_ITEM_IO = 0x010C,
};

constexpr int ULVO_BOARD_SIZE = SYNC_BOARD_SIZE;
constexpr int ULVO_BOARD_COUNT = SYNC_BOARD_COUNT;
constexpr int ULVO_ETHERNET_SIZE = 34;

// One service-information block: its command, heading and reply length.
struct ULVO_SERVICE_BLOCK {
    WORD code;
    LPCTSTR heading;
    WORD length;
};
// The eight blocks in the order the report lists them.
const std::vector<ULVO_SERVICE_BLOCK>& UlvoServiceBlocks();
// The length of a method item's reply (read code); 0 for no item.
WORD UlvoMethodItemSize(WORD readCode);

// Appends the lines of service block `code` from its reply. False, nothing
// appended, for an unknown code or a reply shorter than the block.
bool AddUlvoServiceLines(WORD code, const BYTE* reply, int length, InfoItemList& list);
// The lines of board `index` (0..3) from its 60-byte record.
bool AddUlvoBoardLines(int index, const BYTE* reply, int length, InfoItemList& list);
// The lines of the Ethernet record (34 bytes).
bool AddUlvoEthernetLines(const BYTE* reply, int length, InfoItemList& list);

// What the "Parameters" section is made of. `items` holds the replies of
// the method items that were read (by read code); an item that could not be
// read is absent and its lines are left out.
struct ULVO_INFO_PARAMETERS {
    CString model;
    CUlvoStatus status;
    int firmware = 0;  // the firmware number (1.10 -> 110)
    double absorbance = 0.0;  // mAU
    CString userSpec;
    CString advSpec;
    std::map<WORD, std::vector<BYTE>> items;
};
// Heading "Parameters" and its lines.
void AddUlvoParameterLines(const ULVO_INFO_PARAMETERS& parameters, InfoItemList& list);
// Heading "Other" and the instrument's operating time.
void AddUlvoOtherLines(const CUlvoStatus& status, InfoItemList& list);

// Log chunks: the records of a reply of `length` payload bytes appended to
// the list, the number appended answered; -1 (nothing appended) when the
// reply is shorter than its head or answers another first index than
// `first`. The record count is cut to what was asked (`most`) and to the
// records the payload really holds.
constexpr int ULVO_ERROR_LOG_CHUNK = SYNC_ERROR_LOG_CHUNK;
constexpr int ULVO_ERROR_LOG_RECORD = SYNC_ERROR_LOG_RECORD;
constexpr int ULVO_EVENT_LOG_CHUNK = SYNC_EVENT_LOG_CHUNK;
constexpr int ULVO_EVENT_LOG_RECORD = SYNC_EVENT_LOG_RECORD;
int DecodeUlvoErrorLogChunk(const BYTE* reply, int length, WORD first, ErrorLogList& list);
int DecodeUlvoEventLogChunk(const BYTE* reply, int length, WORD first, EventLogList& list);
