/*
 * Gathers what the printed and displayed reports say about a thermostat: the header, the list of
 * device information and the pages of the error and event logs. Texts and status come from the
 * device's configurations and the last state record, while settings, diagnostics and logs are
 * asked of the thermostat while the report is built. The device lock is held only to copy texts,
 * not across those exchanges. Both logs go through one fetcher that sends a command and collects
 * the reply; they differ in command, record size and decoder.
 */
#include "HeliqReportProtocol.h"

#include "Device.h"
#include "HeliqDevice.h"
#include "HeliqPipeProtocol.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "Heliq_Thermostat/HeliqMethodTexts.h"
#include "Heliq_Thermostat/Heliq_ThermostatState.h"
#include "Pipe.h"
#include "ROConfigIdentity.h"
#include "SubDevice.h"
#include "SyncFrameLogs.h"
#include "afxmt.h"
#include "kvobase.h"

namespace {

// Assertions raised here are reported under this path, together with the line numbers of the
// present file.
constexpr LPCTSTR kSource = L"Heliq_Thermostat/Heliq_ThermostatProtocol.cpp";
constexpr LPCTSTR kModuleName = L"KvoVakuHeliq";
constexpr int kDriverVersion[4] = {2, 9, 0, 0};
// The beeper's flags, one bit each.
constexpr int kBeepBits = 4;

// From this many records in a page on, the log may hold more.
constexpr int kErrorLogMoreFrom = 8;
constexpr int kEventLogMoreFrom = 2;

// The format must hold exactly one conversion, and it must be for a double.
CString Formatted(LPCTSTR format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

// A mask of 5 has bits 0 and 2 set and gives those two names joined by "|". Bits from 4 up are
// ignored, and a mask of 0 gives an empty text.
CString BeepText(LONG mask) {
    CString text;
    for (int bit = 0; bit < kBeepBits; ++bit) {
        if (!(mask >> bit & 1)) continue;
        if (!text.IsEmpty()) text += L"|";
        text += HeliqSettingName(HeliqSetting::BeepBit, bit);
    }
    return text;
}

}  // namespace

// Usable without a device: the header then carries only the driver text. Nothing is asked of the
// thermostat, as the identity texts come from the configuration.
DeviceReportHeader CHeliqReportProtocol::MakeReportHeader(CDevice* device) {
    CString model, serial, firmware, communication, driver;
    driver.Format(L"%s v%d.%d.%d.%d", kModuleName, kDriverVersion[0], kDriverVersion[1], kDriverVersion[2],
                  kDriverVersion[3]);
    if (!device) return DeviceReportHeader(model, serial, firmware, communication, driver);
    CPipeProxy* proxy = device->GetPipesCount() > 0 ? device->GetPipeProxy(0) : nullptr;
    // The pipe is asked before the device lock is taken; without a pipe the communication text
    // stays empty.
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->GetDescription(communication);
    CSingleLock lock(device->GetLock(), TRUE);
    // A cast sideways between two bases: the device hands out a CROConfig, and CHeliqROConfig
    // derives from CROConfigIdentity as well. A configuration without that base leaves the three
    // texts empty.
    if (auto* identity = dynamic_cast<CROConfigIdentity*>(device->GetROConfig())) {
        model = identity->GetDeviceModelText();
        serial = identity->GetSerialNumber();
        firmware = identity->GetFirmwareText();
    }
    return DeviceReportHeader(model, serial, firmware, communication, driver);
}

namespace {
// A log record's state byte is the status byte at the event.
CString LogStateText(int state) { return CHeliq_ThermostatState::StateText(static_cast<BYTE>(state)); }
}  // namespace

// Reuses the texts of a finished header and adds the function that words a record's state byte, so
// the logs describe a state as the status line does.
DeviceLogReport CHeliqReportProtocol::MakeLogReport(const DeviceReportHeader& h) {
    return DeviceLogReport(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                           h.GetDriver(), &LogStateText, ErrorLogForm::OperatingTime);
}

// The configurations and the state are checked before the list is cleared, so a false answer from
// these checks leaves the caller's list as it was. Later on only the diagnostics decide the
// result; a setting that cannot be read just loses its lines.
bool CHeliqReportProtocol::BuildDeviceInfo(InfoItemList& list) {
    CSubDevice* thermostat = GetSubDevice();
    CDevice* device = thermostat ? thermostat->GetDevice() : nullptr;
    auto* ro = device ? dynamic_cast<CHeliqROConfig*>(device->GetROConfig()) : nullptr;
    if (!ro) {
        KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
        return false;
    }
    if (!dynamic_cast<CHeliqRWConfig*>(device->GetRWConfig())) {
        KvoAssertFailed(kSource, __LINE__, L"pRW!=0");
        return false;
    }
    CHeliq_ThermostatState* state = GetHeliqState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pS!=0");
        return false;
    }
    CString model, userSpec, advSpec;
    {
        // The block ends the lock before the first exchange below, so other threads need not wait
        // for it through a reply time-out.
        CSingleLock lock(device->GetLock(), TRUE);
        model = ro->GetDeviceModelText();
        userSpec = ro->GetUSpec();
        advSpec = ro->GetASpec();
    }
    // One copy of the record serves the heat, status, mask and input lines, so they describe the
    // same moment.
    const ThermostatStatus status = state->GetStatusRecord();

    list.Clear();
    list.AddHeader(L"Parameters");
    list.Add(L"Model", model);
    list.Add(L"Heat", HeliqIsControlOn(status.Status) ? L"Yes" : L"No");
    // The line is left out when the read fails; the starting 0.0 is never shown as if it were a
    // reading.
    if (double celsius = 0.0; ReadSetTemperature(&celsius))
        list.Add(L"Set temperature", Formatted(L"%g \u00b0C", celsius));
    if (double tolerance = 0.0; ReadTolerance(&tolerance))
        list.Add(L"Eq. temp. tolerance", Formatted(L"%g \u00b0C", tolerance));
    // One exchange feeds the five panel lines, so they appear together or not at all; the four
    // input and output lines below work the same way.
    if (HELIQ_PANEL panel; ReadPanelSettings(&panel)) {
        list.Add(L"Beep mode", BeepText(panel.BeepMask));
        list.Add(L"Remote keylock", HeliqSettingName(HeliqSetting::KeyLock, panel.KeyLock));
        list.Add(L"Brightness", HeliqSettingName(HeliqSetting::Brightness, panel.Brightness));
        list.Add(L"Leakage use", HeliqSettingName(HeliqSetting::LeakMode, panel.LeakMode));
        list.Add(L"Log Level", HeliqSettingName(HeliqSetting::LogLevel, panel.LogLevel));
    }
    if (HELIQ_IO_CONFIG io; ReadIoConfig(&io)) {
        list.Add(L"Config AIN", HeliqSettingName(HeliqSetting::AnalogInput, io.AnalogInput1));
        list.Add(L"Config DIN1", HeliqSettingName(HeliqSetting::DigitalInput, io.DigitalInput1));
        list.Add(L"Config DIN2", HeliqSettingName(HeliqSetting::DigitalInput, io.DigitalInput2));
        list.Add(L"Config DOUT", HeliqSettingName(HeliqSetting::DigitalOutput, io.DigitalOutput1));
    }
    list.Add(L"Status", CHeliq_ThermostatState::StateText(status.Status));
    list.Add(L"Errors", FormatBitMaskList(status.ErrorMask, -1));
    list.Add(L"Warnings", FormatBitMaskList(status.WarningMask, -1));
    CString raw;
    // Always at least two hexadecimal digits: inputs 1 and 2 both set, a value of 3, print as
    // 0x03.
    raw.Format(L"0x%02X", unsigned(status.DigitalInputs));
    list.Add(L"Dig. inputs", raw);
    raw.Format(L"0x%02X", unsigned(status.DigitalOutput));
    list.Add(L"Dig. output", raw);
    list.Add(L"Analog input", Formatted(L"%g V", status.AnalogInput));
    list.Add(L"Temperature", Formatted(L"%.2lf \u00b0C", status.Temperature));
    list.Add(L"User specification", userSpec);
    list.Add(L"Adv. specification", advSpec);

    list.AddHeader(L"Diag Info");
    // Kept as the method's answer; the board and Ethernet sections that follow are added whatever
    // it is, and their own results are not used.
    const bool result = AddDiagnostics(list);
    list.AddHeader(L"Boards info");
    AddBoardInfo(list);
    list.AddHeader(L"Ethernet info");
    AddEthernetInfo(list);
    return result;
}

bool CHeliqReportProtocol::BuildDeviceInfoReport(DeviceInfoReport* report) {
    return report && BuildDeviceInfo(report->m_Items);
}

bool CHeliqReportProtocol::AddEthernetInfo(InfoItemList& list) {
    BYTE record[SYNC_ETHERNET_SIZE] = {};
    // The decoder runs only after a successful exchange, so a silent thermostat adds no lines
    // under the heading.
    return HeliqExchange(*this, HELIQ_CMD_ETHERNET_INFO, nullptr, 0, record, sizeof record) &&
           AddSyncEthernetLines(record, sizeof record, list);
}

// ---- logs -----------------------------------------------------------------------------------------

auto CHeliqReportProtocol::Fetcher() {
    // The return type is deduced, so this definition has to stand above the two log readers that
    // call it. The lambda holds a bare pointer to this protocol and must not outlive it.
    return [this](WORD code, const BYTE* request, WORD requestLength, BYTE* reply, WORD minLength, WORD capacity,
                  int& got) {
        CHeliqFormat format(this);
        format.PutCommand(code, request, requestLength);
        // On silence or a refused reply the lambda answers false and leaves got untouched.
        if (!SendAndWait(0, HELIQ_REPLY_TIMEOUT_MS, 0)) return false;
        WORD announced = 0;
        if (!format.ReadReplyAll(code, reply, capacity, minLength, &announced)) return false;
        // The length passed on never exceeds the buffer: with 300 bytes announced and room for
        // 256, got is 256.
        got = announced < capacity ? announced : capacity;
        return true;
    };
}

bool CHeliqReportProtocol::ReadErrorLog(DWORD& start, ErrorLogList& list) {
    // The shared decoder also wants the function that words an error number; the lambda slips it
    // in, so that the call has the shape the chunk reader expects.
    auto decode = [](const BYTE* reply, int length, WORD first, ErrorLogList& l, int* announced) {
        return DecodeSyncErrorLogChunk(reply, length, first, &CHeliq_ThermostatState::ErrorText, l, announced);
    };
    return ReadSyncLogChunk(Fetcher(), HELIQ_CMD_ERROR_LOG, SYNC_ERROR_LOG_CHUNK, SYNC_ERROR_LOG_RECORD,
                            kErrorLogMoreFrom, start, list, decode);
}

// The event decoder already has that shape and is passed directly.
bool CHeliqReportProtocol::ReadEventLog(DWORD& start, EventLogList& list) {
    return ReadSyncLogChunk(Fetcher(), HELIQ_CMD_EVENT_LOG, SYNC_EVENT_LOG_CHUNK, SYNC_EVENT_LOG_RECORD,
                            kEventLogMoreFrom, start, list, &DecodeSyncEventLogChunk);
}
