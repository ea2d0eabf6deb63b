/*
 * Builds the pump's information report and reads its error and event logs page by page, all from
 * single request and reply exchanges. BuildInfoReport checks the types of the configurations and
 * the channel state, reads the settings one by one and turns them into lines, so a refused command
 * leaves a gap instead of ending the report. Identification and limits can be rewritten by the
 * polling thread, so they are copied under the device lock, while the exchanges run outside it.
 * The log pages reach the pump through Fetcher, which fits the exchange to the common log reader.
 */
#include "GantuReportProtocol.h"

#include <algorithm>

#include "Device.h"
#include "GantuErrorLog.h"
#include "GantuPipeProtocol.h"
#include "GantuProtocol.h"
#include "Pipe.h"
#include "Gantu_LC/Gantu_LCState.h"
#include "ROConfigIdentity.h"
#include "SubDevice.h"
#include "SyncFrameLogs.h"
#include "afxmt.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"Gantu_LC/Gantu_LCProtocol.cpp";

constexpr int kDriverVersion[4] = {3, 6, 0, 0};

// From this many records in a page on, the log may hold more.
constexpr int kErrorLogMoreFrom = 8;
constexpr int kEventLogMoreFrom = 2;

}  // namespace

// ---- exchanges ------------------------------------------------------------------------------

bool CGantuReportProtocol::ReadRecord(WORD code, int minLength, int maxLength, std::vector<BYTE>& reply) {
    std::vector<BYTE> got(static_cast<size_t>(maxLength), 0);
    WORD received = 0;
    if (!GantuExchange(*this, code, nullptr, 0, got.data(), static_cast<WORD>(minLength),
                       static_cast<WORD>(maxLength), &received))
        return false;
    // Cut to the bytes received, so that reply.size() is the true length the line builders are
    // given. A failed exchange has returned before this and leaves the caller's earlier bytes in
    // reply.
    got.resize(received);
    reply = std::move(got);
    return true;
}

// The lambda holds this and must not outlive the protocol object. The return type is deduced, so
// the definition has to stand above the log readers that call it. The length is handed on only
// after a successful exchange.
auto CGantuReportProtocol::Fetcher() {
    return [this](WORD code, const BYTE* request, WORD requestLength, BYTE* reply, WORD minLength, WORD capacity,
                  int& got) {
        WORD received = 0;
        if (!GantuExchange(*this, code, request, requestLength, reply, minLength, capacity, &received)) return false;
        got = received;
        return true;
    };
}

bool CGantuReportProtocol::ReadEthernetInfo(BYTE record[GANTU_ETHERNET_SIZE]) {
    // Read into a local array so that a failed exchange leaves the caller's record unchanged. With
    // a null record the call only tells whether the pump answered.
    BYTE reply[GANTU_ETHERNET_SIZE] = {};
    if (!GantuExchange(*this, GANTU_CMD_ETHERNET_INFO, nullptr, 0, reply, sizeof reply)) return false;
    if (record) std::copy(std::begin(reply), std::end(reply), record);
    return true;
}

bool CGantuReportProtocol::ReadDeviceDiag(std::vector<BYTE>& reply) {
    return ReadRecord(GANTU_CMD_DEVICE_DIAG, GANTU_DEVICE_DIAG_MIN, GANTU_DEVICE_DIAG_MAX, reply);
}

bool CGantuReportProtocol::ReadPumpDiag(std::vector<BYTE>& reply) {
    return ReadRecord(GANTU_CMD_PUMP_DIAG, GANTU_PUMP_DIAG_MIN, GANTU_PUMP_DIAG_MAX, reply);
}

bool CGantuReportProtocol::ReadPartsInfo(std::vector<BYTE>& reply) {
    return ReadRecord(GANTU_CMD_PARTS_INFO, GANTU_PARTS_INFO_MIN, GANTU_PARTS_INFO_MAX, reply);
}

bool CGantuReportProtocol::ReadBoardsInfo(InfoItemList& list) {
    bool mainBoard = false;
    for (int index = 0; index < GANTU_BOARD_COUNT; ++index) {
        BYTE record[GANTU_BOARD_RECORD_SIZE] = {};
        const bool read = ReadBoardRecord(static_cast<BYTE>(index), record);
        if (read) AddGantuBoardLines(index, record, list);
        // A board that does not answer adds no lines and the loop goes on, but only board 0
        // decides the result: other boards may fail and the answer is still true.
        if (index == 0) mainBoard = read;
    }
    return mainBoard;
}

// ---- information report ------------------------------------------------------------------

DeviceReportHeader CGantuReportProtocol::MakeReportHeader(CDevice* device, LPCTSTR moduleName) {
    CString model, serial, firmware, communication, driver;
    driver.Format(L"%s v%d.%d.%d.%d", moduleName ? moduleName : L"", kDriverVersion[0], kDriverVersion[1],
                  kDriverVersion[2], kDriverVersion[3]);
    if (!device) return DeviceReportHeader(model, serial, firmware, communication, driver);
    // Without a pipe the communication text stays empty and the rest of the header is still
    // filled.
    CPipeProxy* proxy = device->GetPipesCount() > 0 ? device->GetPipeProxy(0) : nullptr;
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->GetDescription(communication);
    // Held while the three texts are copied, so that they come from one identification and not
    // from two sides of a reconnection.
    CSingleLock lock(device->GetLock(), TRUE);
    if (auto* identity = dynamic_cast<CROConfigIdentity*>(device->GetROConfig())) {
        model = identity->GetDevName();
        serial = identity->GetSerialNumber();
        firmware = identity->GetFW();
    }
    return DeviceReportHeader(model, serial, firmware, communication, driver);
}

DeviceLogReport CGantuReportProtocol::MakeLogReport(const DeviceReportHeader& h) {
    return DeviceLogReport(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                           h.GetDriver(), &GantuLogStateText, kGantuErrorLogForm);
}


GantuInfoParameters CGantuReportProtocol::ReadParameters() {
    // Each value is stored only when its own read succeeds; a refused command leaves its part
    // unset and the later reads still run.
    GantuInfoParameters p;
    // The status first: its shares are the concentrations.
    if (PumpStatus status; ReadStatus(&status)) p.Status = status;
    if (double flow = 0.0; ReadFlow(&flow)) p.SetFlow = flow;
    if (double pressure = 0.0; ReadInitPressure(&pressure)) p.SetPressure = pressure;
    // Both limits come from one exchange, so the report has either both or neither.
    if (double low = 0.0, high = 0.0; ReadPressureLimits(&low, &high)) {
        p.LowPressureLimit = low;
        p.HighPressureLimit = high;
    }
    GantuPumpSettings s;
    BYTE use = 0;
    if (ReadPumpSettings(&s.PulsationLimit, &s.AuxPumpMode, &s.PressureUnit, &s.CompensationMode, &use,
                         &s.SolventLimit, &s.AutoValveClosing)) {
        // ReadPumpSettings writes this flag through the address of a BYTE, so it goes by way of a
        // local. The whole group is stored only after a successful read.
        s.SolventLimitUse = use;
        p.PumpSettings = s;
    }
    if (GantuPanelSettings panel;
        ReadPanelSettings(&panel.Brightness, &panel.Beep, &panel.KeyLock, &panel.LogLevel, &panel.LeakageUse))
        p.Panel = panel;
    if (GantuIoModes io; ReadIoConfig(&io.Analog, &io.Input1, &io.Input2, &io.Output)) p.Io = io;
    if (std::array<double, GANTU_CHANNELS> volumes{}; ReadSolventVolumes(volumes.data())) p.SolventVolumes = volumes;
    if (GantuPurgeSettings purge; ReadPurge(&purge.Flow, &purge.Pressure, &purge.Minutes)) p.Purge = purge;
    return p;
}

GantuCalibrationInfo CGantuReportProtocol::ReadCalibration() {
    // Three independent reads: a pump that refuses the flow ratio can still report its sensor and
    // gradient calibration. Offset and ratio of the sensor are set together.
    GantuCalibrationInfo c;
    if (double offset = 0.0, ratio = 0.0; ReadSensorCalibration(&offset, &ratio)) {
        c.SensorOffset = offset;
        c.SensorRatio = ratio;
    }
    if (double ratio = 0.0; ReadFlowRatio(&ratio)) c.FlowRatio = ratio;
    if (std::array<double, 4> g{}; ReadGradientCalibration(&g[0], &g[1], &g[2], &g[3])) c.Gradient = g;
    return c;
}

bool CGantuReportProtocol::BuildInfoReport(InfoItemList& list) {
    CSubDevice* channel = GetSubDevice();
    CDevice* device = channel ? channel->GetDevice() : nullptr;
    // Two views of the same read-only configuration, one for the identification and one for the
    // limits. A missing channel, device or configuration ends as null here, so the one test below
    // covers them all.
    auto* identity = device ? dynamic_cast<CROConfigIdentity*>(device->GetROConfig()) : nullptr;
    auto* ro = device ? dynamic_cast<IGantuROReportConfig*>(device->GetROConfig()) : nullptr;
    if (!identity || !ro) {
        KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
        return false;
    }
    // The device cannot be null at this point, because identity would then be null and the
    // function would have returned.
    auto* rw = dynamic_cast<IGantuRWReportConfig*>(device->GetRWConfig());
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"pRW!=0");
        return false;
    }
    // Only the type of the state is checked; the report takes no value from it.
    if (!dynamic_cast<CGantu_LCState*>(channel->GetState())) {
        KvoAssertFailed(kSource, __LINE__, L"pS!=0");
        return false;
    }

    // Cleared only after the checks, so a report that cannot be started leaves the caller's list
    // as it was.
    list.Clear();
    // These exchanges come before the lock is taken, so the polling thread is not kept waiting for
    // it while the pump answers.
    GantuInfoParameters parameters = ReadParameters();
    parameters.ChannelCount = rw->GetReportChannelCount();
    parameters.GradCyclesIndex = rw->GetReportGradCycles();
    // Declared outside the locked block because the limits are copied inside it and turned into
    // lines much later, without the lock.
    PumpLimits limits;
    {
        // A reconnection rewrites the identification and the limits on the
        // polling thread.
        CSingleLock lock(device->GetLock(), TRUE);
        parameters.Model = identity->GetDevName();
        parameters.UserSpec = identity->GetUSpec();
        parameters.AdvSpec = identity->GetASpec();
        limits = ro->GetReportLimits();
    }
    AddGantuParameterLines(parameters, list);
    // Of all the parameter reads only the status counts; a refused flow or purge read does not
    // make the report fail.
    bool result = parameters.Status.has_value();

    // The sections of the diagnostic reads keep their headings when a read
    // fails, so that the report shows what it could not read.
    std::vector<BYTE> reply;
    list.AddHeader(L"Device Diag Info");
    // "&& result" stands last so that the diagnostics are read even after a failed status, while
    // the earlier failure is still kept in the answer.
    result = ReadDeviceDiag(reply) && AddGantuDeviceDiagLines(reply.data(), int(reply.size()), list) && result;
    const LONG firmware = FirmwareNumber();
    // With older firmware both sections are left out, headings included, and the answer is not
    // lowered for it.
    if (firmware >= GANTU_FW_PUMP_DIAG) {
        list.AddHeader(L"Pump Diag Info");
        // The buffer is shared by the sections. If this read fails it may still hold the device
        // diagnostics, and the && keeps those bytes from being decoded as pump data.
        result = ReadPumpDiag(reply) &&
                 AddGantuPumpDiagLines(reply.data(), int(reply.size()), m_nPressureUnit, list) && result;
        list.AddHeader(L"Parts Info");
        result = ReadPartsInfo(reply) && AddGantuPartsLines(reply.data(), int(reply.size()), list) && result;
    }

    // Nothing from here on changes result: calibration, valve map, boards and Ethernet may each
    // fail and the report still counts as read.
    AddGantuLimitsLines(limits, list);
    AddGantuCalibrationLines(ReadCalibration(), list);
    if (firmware >= GANTU_FW_VALVE_MAP) {
        list.AddHeader(L"Valve Mapping info");
        BYTE count = 0, valves[GANTU_CHANNELS] = {};
        // The valve map is read through a short-lived CGantuProtocol on the same device; if that
        // fails, the heading stands alone.
        if (CGantuProtocol(device).ReadValveMap(&count, valves)) AddGantuValveMapLines(count, valves, list);
    }
    list.AddHeader(L"Boards info");
    ReadBoardsInfo(list);
    list.AddHeader(L"Ethernet info");
    // The array starts without values; it is used only after ReadEthernetInfo has succeeded, which
    // copies a full record into it.
    if (BYTE ethernet[GANTU_ETHERNET_SIZE]; ReadEthernetInfo(ethernet))
        AddSyncEthernetLines(ethernet, sizeof ethernet, list);
    return result;
}

bool CGantuReportProtocol::BuildDeviceInfoReport(DeviceInfoReport* report) {
    // A null report answers false before any exchange with the pump.
    return report && BuildInfoReport(report->m_Items);
}

// ---- logs -----------------------------------------------------------------------------------------

bool CGantuReportProtocol::ReadErrorLogPage(DWORD& start, ErrorLogList& list) {
    // Wraps the decoder to add this pump's error descriptions, since the log reader calls it
    // without them. The event log needs no such addition and passes its decoder directly.
    auto decode = [](const BYTE* reply, int length, WORD first, ErrorLogList& l, int* announced) {
        return DecodeSyncErrorLogChunkDescribed(reply, length, first, &GantuErrorLogDescription, l, announced);
    };
    // A page of 7 records is taken as the last one, a page of 8 as possibly followed by another.
    // The start goes on by reference, so the reader can move it for the next call.
    return ReadSyncLogChunk(Fetcher(), GANTU_CMD_ERROR_LOG, SYNC_ERROR_LOG_CHUNK, SYNC_ERROR_LOG_RECORD,
                            kErrorLogMoreFrom, start, list, decode);
}

bool CGantuReportProtocol::ReadEventLogPage(DWORD& start, EventLogList& list) {
    // Here the mark is 2, so a page with a single event ends the log.
    return ReadSyncLogChunk(Fetcher(), GANTU_CMD_EVENT_LOG, SYNC_EVENT_LOG_CHUNK, SYNC_EVENT_LOG_RECORD,
                            kEventLogMoreFrom, start, list, &DecodeSyncEventLogChunk);
}
