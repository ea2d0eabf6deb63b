// CTavraProtocol: the instrument's error log and operation log, read in
// chunks from a start index (8 error entries, 4 operation entries a time).
#include <algorithm>
#include <cstring>
#include <vector>

#include "TavraBytes.h"
#include "TavraFormat.h"
#include "TavraProtocol.h"
#include "TavraTexts.h"
#include "afx.h"

namespace {

using namespace tavra_bytes;

constexpr int TAVRA_LOG_REPLY_HEADER = 4;  // start index, entry count
constexpr int TAVRA_ERROR_LOG_ENTRY_SIZE = 52;
constexpr int TAVRA_EVENT_LOG_ENTRY_SIZE = 188;
constexpr int TAVRA_ERROR_LOG_CHUNK = 8;
constexpr int TAVRA_EVENT_LOG_CHUNK = 4;


// The entry's calendar time, read as standard time. Fields out of range
// are forced into it; a date the calendar cannot hold gives 0.
LONGLONG EntryTime(const BYTE* e) {
    const int month = std::clamp<int>(e[3], 1, 12);
    const int day = std::clamp<int>(e[4], 1, 31);
    try {
        return CTime(e[2] + 2000, month, day, std::min<int>(e[5], 23), std::min<int>(e[6], 59),
                     std::min<int>(e[7], 59), 0)
            .GetTime();
    } catch (CException* ex) {
        ex->Delete();
        return 0;
    }
}

ErrorLogEntry DecodeErrorEntry(const BYTE* e) {
    ErrorLogEntry entry;
    entry.m_nID = WordAt(e);
    entry.m_nTime = EntryTime(e);
    entry.m_dHours = DWordAt(e + 8) / 3600.0 + WordAt(e + 16) / 3600000.0;
    entry.m_nPreviousState = e[18];
    entry.m_nState = e[19];
    entry.m_Errors.FromBytes(e + 28, 8);
    entry.m_Warnings.FromBytes(e + 36, 8);
    entry.m_strText.Format(L"f:%08X, D2:%d, W:%d", DWordAt(e + 44), e[20], e[21]);
    for (int code = 0; code < 64; ++code)
        if (entry.m_Errors.IsSet(code)) entry.m_strText.AppendFormat(L", ERR%02d:%s", code, GetErrorText(code).GetString());
    return entry;
}

EventLogEntry DecodeEventEntry(const BYTE* e) {
    EventLogEntry entry;
    entry.Set(WordAt(e), WordAt(e + 22), static_cast<LONG>(DWordAt(e + 8)), TextAt(e + 24, 164));
    return entry;
}

}  // namespace

// A chunk's reply read into a zeroed buffer of the header and `chunk`
// entries, so that entries the reply announces beyond what it carries read
// as zeros.
template <class List, class Decode>
static int DecodeLogReply(const BYTE* reply, int length, WORD first, int chunk, int entrySize, List& list,
                          Decode decode) {
    if (!reply || length < entrySize) return -1;
    std::vector<BYTE> record(static_cast<size_t>(TAVRA_LOG_REPLY_HEADER + chunk * entrySize), 0);
    std::memcpy(record.data(), reply, std::min(static_cast<size_t>(length), record.size()));
    if (WordAt(record.data()) != first) return -1;
    const int count = std::min<int>(WordAt(record.data() + 2), chunk);
    for (int i = 0; i < count; ++i)
        list.push_back(decode(record.data() + TAVRA_LOG_REPLY_HEADER + static_cast<size_t>(i) * entrySize));
    return count;
}

// One chunk: the request {start, wanted}, then the reply. False (nothing
// appended, the start unchanged) when the reply is missing, refused, shorter
// than one entry or answers another start index.
template <class List>
static bool ReadLogChunk(CTavraProtocol* protocol, WORD code, int chunk, int entrySize, DWORD& start, List& list,
                         int (*decode)(const BYTE*, int, WORD, List&)) {
    const WORD first = static_cast<WORD>(start & 0xFFFF);
    const BYTE request[4] = {static_cast<BYTE>(first), static_cast<BYTE>(first >> 8), static_cast<BYTE>(chunk), 0};
    std::vector<BYTE> reply(static_cast<size_t>(TAVRA_LOG_REPLY_HEADER + chunk * entrySize), 0);
    CTavraFormat format(protocol);
    format.PutCommand(code, request, sizeof request);
    if (!protocol->SendAndWait(0, TAVRA_REPLY_TIMEOUT_MS, 0)) return false;
    if (!format.ReadReplyUpTo(code, reply.data(), static_cast<WORD>(entrySize), static_cast<WORD>(reply.size())))
        return false;
    const int count = decode(reply.data(), static_cast<int>(reply.size()), first, list);
    if (count < 0) return false;
    start += static_cast<DWORD>(count);
    return count == chunk;
}

int CTavraProtocol::DecodeErrorLogReply(const BYTE* reply, int length, WORD first, ErrorLogList& list) {
    return DecodeLogReply(reply, length, first, TAVRA_ERROR_LOG_CHUNK, TAVRA_ERROR_LOG_ENTRY_SIZE, list,
                          DecodeErrorEntry);
}

int CTavraProtocol::DecodeEventLogReply(const BYTE* reply, int length, WORD first, EventLogList& list) {
    return DecodeLogReply(reply, length, first, TAVRA_EVENT_LOG_CHUNK, TAVRA_EVENT_LOG_ENTRY_SIZE, list,
                          DecodeEventEntry);
}

bool CTavraProtocol::ReadErrorLog(DWORD& start, ErrorLogList& list) {
    return ReadLogChunk<ErrorLogList>(this, TAVRA_CMD_ERROR_LOG, TAVRA_ERROR_LOG_CHUNK, TAVRA_ERROR_LOG_ENTRY_SIZE,
                                      start, list, &CTavraProtocol::DecodeErrorLogReply);
}

bool CTavraProtocol::ReadEventLog(DWORD& start, EventLogList& list) {
    return ReadLogChunk<EventLogList>(this, TAVRA_CMD_EVENT_LOG, TAVRA_EVENT_LOG_CHUNK, TAVRA_EVENT_LOG_ENTRY_SIZE,
                                      start, list, &CTavraProtocol::DecodeEventLogReply);
}
