/*
 * Reads the instrument's information report, its error and event logs and its stored scans over
 * the pipe protocol. Every exchange goes through Request, ReadExact or ReadUpTo, which write a
 * command, wait for the reply and, in the last two, check it; separate decoders then turn the
 * bytes into lines, records or points. SetDetector must have supplied the detector and its state
 * before a report is built. Logs and scans are read in chunks, with a start index that moves on by
 * what was decoded and stops at the 16-bit limit.
 */
#include "UlvoReportProtocol.h"

#include <algorithm>

#include "Device.h"
#include "SubDevice.h"
#include "UlvoPipeProtocol.h"
#include "UlvoROConfig.h"
#include "Ulvo_Detector/Ulvo_DetectorState.h"
#include "kvobase.h"

namespace {

// The readers are the detector protocol's operations; assertion reports
// name it.
constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorProtocol";

// One past the last index a 16-bit request can carry. Positions are kept as DWORD so that they can
// reach this value instead of wrapping to 0 and reading the log again from its start.
constexpr DWORD kLogIndexEnd = 0x10000;

const WORD kParameterItems[] = {ULVO_ITEM_RATE, ULVO_ITEM_LAMPS, ULVO_ITEM_FANS,
                                ULVO_ITEM_ANALOG_OUT, ULVO_ITEM_PANEL, ULVO_ITEM_IO};

}  // namespace

// The absorbance is taken by value, so a report shows the reading as it was at the last call here;
// the state is asked anew for each report.
void CUlvoReportProtocol::SetDetector(CSubDevice* detector, CUlvo_DetectorState* state, double lastAbsorbance) {
    m_pDetector = detector;
    m_pState = state;
    m_dLastAbsorbance = lastAbsorbance;
}

// ---- exchanges ---------------------------------------------------------------------------

bool CUlvoReportProtocol::Request(WORD code, const void* payload, WORD payloadLen) {
    // Succeeds as soon as the wait does; the content of the reply is left to the caller.
    CUlvoFormat(this).PutCommand(code, payload, payloadLen);
    return SendAndWait(0, ULVO_REPLY_TIMEOUT_MS, 0);
}

bool CUlvoReportProtocol::ReadExact(WORD code, void* reply, WORD length, const void* payload, WORD payloadLen) {
    CUlvoFormat format(this);
    format.PutCommand(code, payload, payloadLen);
    // A scan start goes once: the detector may have begun the scan whose
    // reply was lost.
    if (!SendAndWait(0, ULVO_REPLY_TIMEOUT_MS, code == ULVO_CMD_START_SCAN ? SAW_SEND_ONCE : 0)) return false;
    // With length 0 the command has no data to return, and only the reply's header is checked.
    return length ? format.ReadReply(code, reply, length) : format.ReadReplyHeader();
}

// Reads a reply whose length the instrument chooses, between minLen and maxLen bytes. Where given,
// answered separates the two failures: false means that the exchange itself failed, true with a
// false result means that a reply came but was not accepted. ReadScan needs the difference to
// recognise the end of a scan.
bool CUlvoReportProtocol::ReadUpTo(WORD code, const void* payload, WORD payloadLen, BYTE* reply, WORD minLen,
                                   WORD maxLen, int& got, bool* answered) {
    CUlvoFormat format(this);
    format.PutCommand(code, payload, payloadLen);
    const bool replied = SendAndWait(0, ULVO_REPLY_TIMEOUT_MS, 0);
    if (answered) *answered = replied;
    if (!replied) return false;
    WORD announced = 0;
    if (!format.ReadReplyAll(code, reply, maxLen, minLen, &announced)) return false;
    // The announced length can exceed the buffer, so it is capped: 300 announced with a maxLen of
    // 256 gives 256. The decoders rely on got never passing the end of reply.
    got = std::min<int>(announced, maxLen);
    return true;
}

// ---- information report --------------------------------------------------------------

bool CUlvoReportProtocol::AddServiceInfo(const ULVO_SERVICE_BLOCK& block, InfoItemList& list) {
    std::vector<BYTE> reply(block.length);
    if (!ReadExact(block.code, reply.data(), block.length)) return false;
    return AddUlvoServiceLines(block.code, reply.data(), block.length, list);
}

// Asks for each board in turn and goes on after a failure, so one silent board leaves out only its
// own lines. The result tells only whether the main board, index 0, answered.
bool CUlvoReportProtocol::AddBoardsInfo(InfoItemList& list) {
    bool mainBoard = false;
    for (int index = 0; index < ULVO_BOARD_COUNT; ++index) {
        BYTE reply[ULVO_BOARD_SIZE] = {};
        const BYTE board = static_cast<BYTE>(index);
        const bool read = ReadExact(ULVO_CMD_BOARD, reply, sizeof reply, &board, 1);
        if (read) AddUlvoBoardLines(index, reply, sizeof reply, list);
        if (index == 0) mainBoard = read;
    }
    return mainBoard;
}

bool CUlvoReportProtocol::AddEthernetInfo(InfoItemList& list) {
    BYTE reply[ULVO_ETHERNET_SIZE] = {};
    if (!ReadExact(ULVO_CMD_ETHERNET, reply, sizeof reply)) return false;
    return AddUlvoEthernetLines(reply, sizeof reply, list);
}

// Puts the report together in the order the reader sees it. The checks come before the list is
// cleared, so a refused call leaves the report as it was. The result is true only when every
// service block was read and decoded; even when it is false, the list holds all that could be
// read.
bool CUlvoReportProtocol::BuildDeviceInfoReport(DeviceInfoReport* report) {
    CUlvoROConfig* ro = GetROConfig();
    CDevice* device = GetDevice();
    if (!ro) {
        KvoAssertFailed(kSource, 2803, L"pRO!=0");
        return false;
    }
    if (!device || !device->GetRWConfig()) {
        KvoAssertFailed(kSource, 2806, L"pRW!=0");
        return false;
    }
    if (!m_pState) {
        KvoAssertFailed(kSource, 2809, L"pS!=0");
        return false;
    }
    if (!m_pDetector) {
        KvoAssertFailed(kSource, 2812, L"pSD!=0");
        return false;
    }
    if (!report) return false;

    InfoItemList& list = report->m_Items;
    list.Clear();
    ULVO_INFO_PARAMETERS parameters;
    m_pState->GetStatus(parameters.status);
    {
        // A reconnection rewrites the identification on the polling thread.
        CSingleLock lock(device->GetLock(), TRUE);
        parameters.model = ro->GetDeviceModelText();
        parameters.firmware = ro->GetFWNumber();
        parameters.userSpec = ro->GetUSpec();
        parameters.advSpec = ro->GetASpec();
    }
    // The lock has ended by here, so the exchanges that follow can run into their time-outs
    // without keeping other threads from the device.
    parameters.absorbance = m_dLastAbsorbance;
    // A method item the instrument does not answer leaves its lines out and
    // does not fail the report.
    for (WORD code : kParameterItems) {
        std::vector<BYTE> item(UlvoMethodItemSize(code));
        if (ReadExact(code, item.data(), static_cast<WORD>(item.size()))) parameters.items[code] = std::move(item);
    }
    AddUlvoParameterLines(parameters, list);

    bool all = true;
    for (const ULVO_SERVICE_BLOCK& block : UlvoServiceBlocks()) {
        // The heading goes in before the read, so a block that fails still shows as a heading
        // without lines. One failure does not stop the blocks after it.
        list.AddHeader(block.heading);
        if (!AddServiceInfo(block, list)) all = false;
    }
    AddUlvoOtherLines(parameters.status, list);
    list.AddHeader(L"Boards info");
    // The results for the boards and the Ethernet data are dropped on purpose of the return value:
    // they shape the list but do not make the report fail.
    AddBoardsInfo(list);
    list.AddHeader(L"Ethernet info");
    AddEthernetInfo(list);
    return all;
}

// ---- logs -------------------------------------------------------------------------------------

bool CUlvoReportProtocol::ReadLogChunk(WORD code, WORD start, WORD wanted, std::vector<BYTE>& reply, int recordSize,
                                       int& got) {
    // The request holds the first index and the number of records wanted. The reply has a head of
    // 4 bytes before the records, so 10 records of 12 bytes need room for 124, and a reply of the
    // head alone is still accepted as an empty chunk. The total must fit a WORD.
    BYTE request[4];
    SyncPutWord(request, start);
    SyncPutWord(request + 2, wanted);
    reply.assign(static_cast<size_t>(4 + wanted * recordSize), 0);
    return ReadUpTo(code, request, sizeof request, reply.data(), 4, static_cast<WORD>(reply.size()), got);
}

// Reads one chunk and moves start past the records decoded. The result says whether to call again,
// not whether the read went well: it is false at the end of the log and also after a failure,
// which leaves start unchanged. With moreFrom 8 and start 40, a chunk of 8 records gives start 48
// and true, a chunk of 3 gives 43 and false.
template <class List>
bool CUlvoReportProtocol::ReadLog(const ULVO_LOG_KIND& kind, DWORD& start, List& list,
                                  int (*decode)(const BYTE*, int, WORD, List&)) {
    if (start >= kLogIndexEnd) return false;
    std::vector<BYTE> reply;
    int got = 0;
    if (!ReadLogChunk(kind.code, static_cast<WORD>(start), kind.wanted, reply, kind.recordSize, got)) return false;
    const int n = decode(reply.data(), got, static_cast<WORD>(start), list);
    if (n < 0) return false;
    start += static_cast<DWORD>(n);
    return n >= kind.moreFrom && start < kLogIndexEnd;
}

bool CUlvoReportProtocol::ReadErrorLog(DWORD& start, ErrorLogList& list) {
    static constexpr ULVO_LOG_KIND kErrorLog{ULVO_CMD_ERROR_LOG, ULVO_ERROR_LOG_CHUNK, ULVO_ERROR_LOG_RECORD, 8};
    return ReadLog(kErrorLog, start, list, &DecodeUlvoErrorLogChunk);
}

bool CUlvoReportProtocol::ReadEventLog(DWORD& start, EventLogList& list) {
    static constexpr ULVO_LOG_KIND kEventLog{ULVO_CMD_EVENT_LOG, ULVO_EVENT_LOG_CHUNK, ULVO_EVENT_LOG_RECORD, 2};
    return ReadLog(kEventLog, start, list, &DecodeUlvoEventLogChunk);
}

// ---- scan -----------------------------------------------------------------------------------

bool CUlvoReportProtocol::StartScan(WORD kind) {
    // The reply carries no data, hence the length 0. ReadExact sends this command without repeats,
    // so after a lost reply the caller gets false although the scan may be running.
    BYTE payload[2];
    SyncPutWord(payload, kind);
    return ReadExact(ULVO_CMD_START_SCAN, nullptr, 0, payload, sizeof payload);
}

bool CUlvoReportProtocol::ReadScanStatus(ULVO_SCAN_STATUS* status) {
    BYTE reply[ULVO_SCAN_STATUS_SIZE] = {};
    if (!ReadExact(ULVO_CMD_SCAN_STATUS, reply, sizeof reply)) return false;
    if (status) *status = DecodeUlvoScanStatus(reply);
    return true;
}

// Reads the block that begins at startIndex and moves startIndex on by the values it held. On
// failure neither startIndex nor block changes, while answered, if given, is set either way.
bool CUlvoReportProtocol::ReadScanData(WORD& startIndex, int channelCapacity, ULVO_SCAN_BLOCK* block,
                                       bool* answered) {
    BYTE request[4];
    SyncPutWord(request, startIndex);
    SyncPutWord(request + 2, ULVO_SCAN_MAX_VALUES);
    BYTE reply[ULVO_SCAN_BLOCK_MAX] = {};
    int got = 0;
    if (!ReadUpTo(ULVO_CMD_SCAN_DATA, request, sizeof request, reply, ULVO_SCAN_BLOCK_HEAD, sizeof reply, got,
                  answered))
        return false;
    ULVO_SCAN_BLOCK decoded;
    if (!DecodeUlvoScanBlock(reply, got, startIndex, channelCapacity, decoded)) return false;
    // The sum is cut to 16 bits, so 65530 plus 10 would give 4. ReadScan therefore passes in a
    // copy and keeps its own position as a DWORD.
    startIndex = static_cast<WORD>(startIndex + decoded.valueCount);
    if (block) *block = std::move(decoded);
    return true;
}

// Starts a scan, waits for it and gathers its blocks into one set of wavelengths and signals. The
// target is cleared first, and after a failure it may hold the blocks read so far, so callers must
// go by the result.
bool CUlvoReportProtocol::ReadScan(WORD kind, CUlvoScanData* scan) {
    if (!scan) return false;
    scan->Clear();
    if (!StartScan(kind)) return false;

    ULVO_SCAN_STATUS status;
    const DWORD begin = GetTickCount();
    for (;;) {
        if (!ReadScanStatus(&status)) return false;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms. When the waiting time runs out, the blocks are read all the same.
        if (status.state != 0 || GetTickCount() - begin >= kScanWaitMs) break;
        Sleep(kScanPollMs);
    }

    // The instrument's blocks say by their size whether more follow; the
    // status says how many points the scan has. A scan ends at that count
    // (when the status gave one) and at the end of the 16-bit value index,
    // so that an instrument that never shortens its blocks cannot hold the
    // dialog or grow the scan without end. Without a count, a scan of a
    // multiple of the block size ends in a full block: the instrument then
    // refuses the next one (or sends it empty), and that is the end, not a
    // failure. A request nobody answered intact still fails the scan.
    DWORD startIndex = 0;
    for (;;) {
        WORD index = static_cast<WORD>(startIndex);
        ULVO_SCAN_BLOCK block;
        bool answered = false;
        if (!ReadScanData(index, ULVO_SCAN_CHANNELS, &block, &answered))
            return answered && status.points == 0 && startIndex > 0;
        if (block.kind != kind) return false;
        if (scan->m_dWavelength.empty()) {
            scan->m_nKind = kind;
            scan->m_nChannels = block.channels;
        }
        // Cuts the block to the points still missing. With 500 announced and 480 stored, a block
        // of 32 gives 20; the inner minimum keeps the subtraction from going below zero once the
        // count is reached.
        size_t take = block.wavelength.size();
        if (status.points > 0)
            take = std::min(take, static_cast<size_t>(status.points) - std::min<size_t>(
                                                                          scan->m_dWavelength.size(), status.points));
        scan->m_dWavelength.insert(scan->m_dWavelength.end(), block.wavelength.begin(),
                                   block.wavelength.begin() + static_cast<std::ptrdiff_t>(take));
        for (int j = 0; j < block.channels; ++j)
            scan->m_dSignal[j].insert(scan->m_dSignal[j].end(), block.signal[j].begin(),
                                      block.signal[j].begin() + static_cast<std::ptrdiff_t>(take));
        // Advances by all values of the block, including points cut off above, because the index
        // counts what the instrument sent and not what was kept.
        startIndex += static_cast<DWORD>(block.valueCount);
        // The limit counts values over all channels, so the wavelengths are multiplied by the
        // channels before comparing.
        const bool fullBlock = block.channels * static_cast<int>(block.wavelength.size()) >= ULVO_SCAN_MAX_VALUES;
        if (!fullBlock) break;
        if (status.points > 0 && scan->m_dWavelength.size() >= static_cast<size_t>(status.points)) break;
        // Stops while a full request still fits below the 16-bit limit, which keeps the cast of
        // startIndex at the top of the loop free of loss.
        if (startIndex + ULVO_SCAN_MAX_VALUES > 0xFFFF) break;
    }
    return true;
}
