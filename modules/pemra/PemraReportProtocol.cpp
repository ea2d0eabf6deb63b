/*
 * Asks the collector for its records one command at a time and turns the replies into report lines
 * or log entries. A command is put into a CPemraFormat, sent with SendAndWait, and its reply is
 * read by the same object into a local buffer, in that order. FillDeviceInfo clears the list, then
 * runs the sections one after the other, so their order is the order of the report. The two log
 * methods share ReadLog, which hands ReadUpTo to the common chunk reader as its way to fetch
 * bytes.
 */
#include "PemraReportProtocol.h"

#include <algorithm>
#include <vector>

#include "PemraDevice.h"
#include "PemraFormat.h"
#include "PemraROConfig.h"
#include "PemraTexts.h"
#include "SyncFrameLogs.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"CPemraProtocol";

// From this many records in a chunk on, the log may hold more.
constexpr int kErrorLogMoreFrom = 8;
constexpr int kEventLogMoreFrom = 2;

}  // namespace

// For replies whose length is not known beforehand, such as log chunks. The other commands here
// expect a fixed size and use ReadReply instead. On failure `got` keeps the caller's value.
bool CPemraReportProtocol::ReadUpTo(WORD code, const void* payload, WORD payloadLen, BYTE* reply, WORD minLen,
                                    WORD capacity, int& got) {
    CPemraFormat format(this);
    format.PutCommand(code, payload, payloadLen);
    if (!SendAndWait(0, PEMRA_REPLY_TIMEOUT_MS, 0)) return false;
    WORD announced = 0;
    if (!format.ReadReplyAll(code, reply, capacity, minLen, &announced)) return false;
    // The announced length may exceed the buffer: 120 announced with a capacity of 100 gives 100,
    // so a decoder that trusts `got` stays inside `reply`.
    got = std::min<int>(announced, capacity);
    return true;
}

// ---- information report ------------------------------------------------------------------

bool CPemraReportProtocol::AddCalibrationInfo(InfoItemList& list) {
    PEMRA_CALIBRATION calibration;
    const bool calibrated = ReadCalibration(calibration);
    AddPemraCalibrationLines(calibrated ? &calibration : nullptr, list);
    // Motion is asked for even when the calibration failed; the two results are joined only in the
    // return value, so one missing record does not cost the other's lines.
    PEMRA_MOTION motion;
    const bool moved = ReadMotion(motion);
    AddPemraMotionLines(moved ? &motion : nullptr, list);
    return calibrated && moved;
}

bool CPemraReportProtocol::AddDiagnosticsInfo(InfoItemList& list) {
    PEMRA_DIAGNOSTICS diagnostics;
    const bool read = ReadDiagnostics(diagnostics);
    AddPemraDiagnosticsLines(read ? &diagnostics : nullptr, list);
    return read;
}

bool CPemraReportProtocol::AddRackTypesInfo(InfoItemList& list) {
    std::vector<RackRecord> standard, user;
    LoadRackTypes(false, standard);
    LoadRackTypes(true, user);
    AddPemraRackTypeLines(standard, user, list);
    return true;
}

bool CPemraReportProtocol::AddBoardsInfo(InfoItemList& list) {
    bool mainBoard = false;
    for (int index = 0; index < SYNC_BOARD_COUNT; ++index) {
        // Buffer and format are new for each board, so a board that does not answer cannot show
        // bytes of the one before.
        BYTE reply[SYNC_BOARD_SIZE] = {};
        const BYTE board = static_cast<BYTE>(index);
        CPemraFormat format(this);
        format.PutCommand(SYNC_CMD_BOARD, &board, 1);
        // The && keeps ReadReply from running when no answer arrived in time.
        const bool read =
            SendAndWait(0, PEMRA_REPLY_TIMEOUT_MS, 0) && format.ReadReply(SYNC_CMD_BOARD, reply, sizeof reply);
        if (read) AddSyncBoardLines(index, reply, sizeof reply, list);
        // Index 0 is the main board. The others may be absent without changing the result, so
        // their failures are not recorded.
        if (index == 0) mainBoard = read;
    }
    return mainBoard;
}

bool CPemraReportProtocol::ReadEthernetInfo(InfoItemList& list) {
    BYTE reply[PEMRA_ETHERNET_SIZE] = {};
    CPemraFormat format(this);
    format.PutCommand(PEMRA_CMD_ETHERNET, nullptr, 0);
    if (!SendAndWait(0, PEMRA_REPLY_TIMEOUT_MS, 0) || !format.ReadReply(PEMRA_CMD_ETHERNET, reply, sizeof reply))
        return false;
    // The decoder has the last word: a reply of full size still gives false if it returns false.
    return AddPemraEthernetLines(reply, sizeof reply, list);
}

bool CPemraReportProtocol::FillDeviceInfo(InfoItemList& list) {
    CPemraDevice* device = GetPemraDevice();
    auto* ro = device ? dynamic_cast<CPemraROConfig*>(device->GetROConfig()) : nullptr;
    // A null device also leaves `ro` null, so this one test covers both and `device` can be
    // dereferenced from here on.
    if (!ro) {
        KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
        return false;
    }
    if (!device->GetRWConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"pRW!=0");
        return false;
    }

    CString userSpec, advancedSpec;
    int rackA = 0, rackB = 0;
    {
        // A reconnection rewrites the identification and the racks on the
        // polling thread.
        CSingleLock lock(device->GetLock(), TRUE);
        // The values are copied into locals so that the lock is released before the commands
        // below, each of which may wait for the collector up to its timeout.
        userSpec = ro->GetUSpec();
        advancedSpec = ro->GetASpec();
        rackA = ro->GetRack(0);
        rackB = ro->GetRack(1);
    }
    // Cleared only after both configuration checks, which is what leaves the caller's list
    // untouched on a false return.
    list.Clear();
    AddPemraStatusLines(device->GetStatusBlock().Status, device->GetErrorMask(), device->GetWarningMask(), userSpec,
                        advancedSpec, list);
    AddPemraRackParameterLines(rackA, rackB, list);
    // A record the collector does not answer leaves its lines out; the
    // report goes on.
    if (PemraSettingsRecord settings; ReadSettings(settings)) AddPemraSettingsLines(settings, list);
    if (PEMRA_THRESHOLDS thresholds; ReadSignalThresholds(thresholds)) AddPemraThresholdLines(thresholds, list);
    if (PEMRA_PANEL panel; ReadPanelSettings(panel)) AddPemraPanelLines(panel, list);
    if (PEMRA_IO io; ReadIOConfig(io)) AddPemraIOLines(io, list);
    // From here on a header is written before its section is read, so the heading stays even when
    // the section adds no line. The sections' results are dropped on purpose of the rule that the
    // report is complete whatever the instrument answered.
    list.AddHeader(L"Calib Info");
    AddCalibrationInfo(list);
    list.AddHeader(L"Diag Info");
    AddDiagnosticsInfo(list);
    list.AddHeader(L"Racks Info");
    AddRackTypesInfo(list);
    list.AddHeader(L"Boards info");
    AddBoardsInfo(list);
    list.AddHeader(L"Ethernet info");
    ReadEthernetInfo(list);
    return true;
}

bool CPemraReportProtocol::BuildDeviceInfoReport(DeviceInfoReport* report) {
    // The && tests for a null report before its items are touched; a null report gives false.
    return report && FillDeviceInfo(report->m_Items);
}

// ---- logs -----------------------------------------------------------------------------------------

template <class List, class Decode>
bool CPemraReportProtocol::ReadLog(WORD code, int wanted, int recordSize, int moreFrom, DWORD& start, List& list,
                                   Decode decode) {
    // ReadSyncLogChunk knows nothing of this class; the lambda gives it the private ReadUpTo as a
    // plain callable.
    auto fetch = [this](WORD c, const BYTE* request, WORD length, BYTE* reply, WORD minLen, WORD capacity, int& got) {
        return ReadUpTo(c, request, length, reply, minLen, capacity, got);
    };
    return ReadSyncLogChunk(fetch, code, wanted, recordSize, moreFrom, start, list, decode);
}

bool CPemraReportProtocol::ReadErrorLog(DWORD& start, ErrorLogList& list) {
    // The error decoder takes one argument more than ReadLog passes, the function that turns a
    // code into text. The lambda fills it with ErrorText; the event decoder fits as it is and is
    // passed directly.
    return ReadLog(SYNC_CMD_ERROR_LOG, SYNC_ERROR_LOG_CHUNK, SYNC_ERROR_LOG_RECORD, kErrorLogMoreFrom, start, list,
                   [](const BYTE* reply, int length, WORD first, ErrorLogList& l, int* announced) {
                       return DecodeSyncErrorLogChunk(reply, length, first, &ErrorText, l, announced);
                   });
}

bool CPemraReportProtocol::ReadEventLog(DWORD& start, EventLogList& list) {
    return ReadLog(SYNC_CMD_EVENT_LOG, SYNC_EVENT_LOG_CHUNK, SYNC_EVENT_LOG_RECORD, kEventLogMoreFrom, start, list,
                   &DecodeSyncEventLogChunk);
}
