// The Tavra reports decode replies of the instrument: log chunks of both
// logs and the calibration, board and network records. Whatever a reply
// holds and however long it is, decoding reads only the bytes received,
// appends what the reply announces (never more than a chunk), and the
// report documents built from the result show every decoded text literally.
//
// Input: kind (1 byte), the start index asked for (2), the length word of
// the reply's header (2), then the reply's payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DeviceInfoReport.h"
#include "DeviceLogReport.h"
#include "Protocol.h"
#include "TavraFormat.h"
#include "TavraProtocol.h"
#include "report_rtf_check.h"

using namespace report_rtf_check;

namespace {

WORD WordOf(const std::uint8_t* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// A log kind: its command, chunk, entry size and decoder.
template <class List>
struct LogKind {
    WORD code;
    int chunk;
    int entrySize;
    int (*decode)(const BYTE*, int, WORD, List&);
};
const LogKind<ErrorLogList> kErrorLog{TAVRA_CMD_ERROR_LOG, 8, 52, &CTavraProtocol::DecodeErrorLogReply};
const LogKind<EventLogList> kEventLog{TAVRA_CMD_EVENT_LOG, 4, 188, &CTavraProtocol::DecodeEventLogReply};

// Decodes the payload as given, then as the link reads it: the reply framed
// with the header's length word, read into the chunk's zeroed buffer.
template <class List>
void DecodeLog(const LogKind<List>& kind, WORD first, WORD lengthWord, const std::vector<BYTE>& payload, List& list) {
    const int length = static_cast<int>(payload.size());
    const int n = kind.decode(payload.data(), length, first, list);
    const bool answers = length >= kind.entrySize && WordOf(payload.data()) == first;
    if (answers != (n >= 0)) fail();
    if (n >= 0 && n != std::min<int>(WordOf(payload.data() + 2), kind.chunk)) fail();
    if (list.size() != static_cast<size_t>(std::max(n, 0))) fail();

    std::vector<BYTE> frame{0xE1, 0x98, 0, 0, static_cast<BYTE>(lengthWord), static_cast<BYTE>(lengthWord >> 8),
                            static_cast<BYTE>(kind.code), static_cast<BYTE>(kind.code >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    CProtocolCommand command;
    command.SetReply(frame.data(), static_cast<int>(frame.size()));
    std::vector<BYTE> buffer(static_cast<size_t>(4 + kind.chunk * kind.entrySize), 0);
    if (CTavraFormat(&command).ReadReplyUpTo(kind.code, buffer.data(), static_cast<WORD>(kind.entrySize),
                                             static_cast<WORD>(buffer.size()))) {
        List framed;
        const int m = kind.decode(buffer.data(), static_cast<int>(buffer.size()), first, framed);
        if (m > kind.chunk || framed.size() != static_cast<size_t>(std::max(m, 0))) fail();
    }
}

void CheckLogs(bool errorLog, WORD first, WORD lengthWord, const std::vector<BYTE>& payload) {
    DeviceLogReport report(L"Tavra", L"SN", L"1.00", L"TCP_IP 127.0.0.1:10001", L"driver");
    if (errorLog)
        DecodeLog(kErrorLog, first, lengthWord, payload, report.m_ErrorLog);
    else
        DecodeLog(kEventLog, first, lengthWord, payload, report.m_EventLog);
    report.m_ErrorLog.Sort();
    report.m_EventLog.Sort();
    const auto lines = VisibleLines(report.ToRtf(nullptr));
    for (const ErrorLogEntry& e : report.m_ErrorLog) {
        CString head;
        head.Format(L"%d\t%d\t%d\t", e.m_nID, e.m_nState, e.m_nPreviousState);
        RequireLine(lines, head.GetString(), L"\t" + Shown(e.m_strText));
    }
    for (const EventLogEntry& e : report.m_EventLog) {
        CString head;
        head.Format(L"%d\t%d\t", e.m_nID, e.m_nOperation);
        RequireLine(lines, head.GetString(), L"\t" + Shown(e.m_strText));
    }
}

// A record section: the record's size and the lines it always gives.
struct Section {
    int size;
    size_t lines;
};

void CheckSection(int which, WORD index, const std::vector<BYTE>& payload) {
    static const Section sections[] = {{128, 18}, {60, 4}, {32, 7}};
    const Section& s = sections[which];
    DeviceInfoReport report(L"Tavra", L"SN", L"1.00", L"TCP_IP 127.0.0.1:10001", L"driver");
    const int length = static_cast<int>(payload.size());
    const bool added = which == 0   ? CTavraProtocol::AddCalibrationLines(&report, payload.data(), length)
                       : which == 1 ? CTavraProtocol::AddBoardLines(&report, index, payload.data(), length)
                                    : CTavraProtocol::AddEthernetLines(&report, payload.data(), length);
    if (added != (length >= s.size)) fail();
    if (report.m_Items.size() != (added ? s.lines : 0)) fail();
    const auto lines = VisibleLines(report.ToRtf(nullptr));
    for (const InfoItem& item : report.m_Items)
        RequireLine(lines, Shown(item.GetName()) + L": \t" + Shown(item.GetValue()) + L" ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5 || size > 5 + TAVRA_MAX_PAYLOAD) return 0;
    const int kind = data[0] % 5;
    const WORD first = WordOf(data + 1);
    const WORD lengthWord = WordOf(data + 3);
    // A copy the size of the reply: anything read beyond it is caught.
    const std::vector<BYTE> payload(data + 5, data + size);
    if (kind < 2)
        CheckLogs(kind == 0, first, lengthWord, payload);
    else
        CheckSection(kind - 2, first, payload);
    return 0;
}
