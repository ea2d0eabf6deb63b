#include "Heliq_ThermostatProtocol.h"

#include <chrono>
#include <cmath>

#include "CtrlApp.h"
#include "Device.h"
#include "HeliqDevice.h"
#include "HeliqPipeProtocol.h"
#include "HeliqProtocol.h"
#include "HeliqROConfig.h"
#include "Heliq_Thermostat.h"
#include "Heliq_ThermostatState.h"
#include "InputEdges.h"
#include "ModuleText.h"
#include "SubDevice.h"
#include "SyncFrameLogs.h"
#include "heliq_texts.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"Heliq_Thermostat/Heliq_ThermostatProtocol.cpp";

constexpr double kKelvinOffset = 273.15;
// What a demo thermostat's column cools to with the control off.
constexpr double kDemoIdleTemperature = 20.0;

constexpr int kInputs = 2;
constexpr BYTE kInputBits = 0x03;
constexpr BYTE kOutputBits = 0x01;

}  // namespace

CHeliq_ThermostatProtocol::CHeliq_ThermostatProtocol(CSubDevice* subDevice) : CThermostatProtocol(subDevice) {}

CHeliq_ThermostatProtocol::~CHeliq_ThermostatProtocol() = default;

CHeliq_ThermostatState* CHeliq_ThermostatProtocol::GetHeliqState() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CHeliq_ThermostatState*>(sub->GetState()) : nullptr;
}

CHeliqDevice* CHeliq_ThermostatProtocol::GetHeliqDevice() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CHeliqDevice*>(sub->GetDevice()) : nullptr;
}

IHeliqMethodFields* CHeliq_ThermostatProtocol::Fields(CBasePoolMethod* method) {
    auto* fields = dynamic_cast<IHeliqMethodFields*>(method);
    if (!fields) KvoAssertFailed(kSource, __LINE__, L"pMethod");
    return fields;
}

bool CHeliq_ThermostatProtocol::IsUsable() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsEnabled();
}

// ---- commands ----------------------------------------------------------------------------

bool CHeliq_ThermostatProtocol::ReadStatus(ThermostatStatus* status) {
    BYTE reply[HELIQ_STATUS_SIZE] = {};
    ThermostatStatus read;
    if (!HeliqExchange(*this, HELIQ_CMD_STATUS, nullptr, 0, reply, sizeof reply) ||
        !HeliqDecodeStatus(reply, sizeof reply, read))
        return false;
    if (status) *status = read;
    return true;
}

namespace {

template <class Protocol>
bool ReadHundredths(Protocol& protocol, WORD code, double* out) {
    BYTE reply[HELIQ_TEMPERATURE_SIZE] = {};
    double value = 0.0;
    if (!HeliqExchange(protocol, code, nullptr, 0, reply, sizeof reply) ||
        !HeliqDecodeTemperature(reply, sizeof reply, value))
        return false;
    if (out) *out = value;
    return true;
}

}  // namespace

bool CHeliq_ThermostatProtocol::ReadSetTemperature(double* celsius) {
    return ReadHundredths(*this, HELIQ_CMD_READ_SET_TEMPERATURE, celsius);
}

bool CHeliq_ThermostatProtocol::WriteSetTemperature(double celsius) {
    return HeliqExchange(*this, HELIQ_CMD_WRITE_SET_TEMPERATURE, HeliqEncodeTemperature(celsius));
}

bool CHeliq_ThermostatProtocol::ReadTolerance(double* tolerance) {
    return ReadHundredths(*this, HELIQ_CMD_READ_TOLERANCE, tolerance);
}

bool CHeliq_ThermostatProtocol::WriteTolerance(double tolerance) {
    return HeliqExchange(*this, HELIQ_CMD_WRITE_TOLERANCE, HeliqEncodeTemperature(tolerance));
}

bool CHeliq_ThermostatProtocol::ReadPanelSettings(HELIQ_PANEL* panel) {
    BYTE reply[HELIQ_PANEL_SIZE] = {};
    HELIQ_PANEL read;
    if (!HeliqExchange(*this, HELIQ_CMD_READ_PANEL, nullptr, 0, reply, sizeof reply) ||
        !HeliqDecodePanel(reply, sizeof reply, read))
        return false;
    if (panel) *panel = read;
    return true;
}

bool CHeliq_ThermostatProtocol::WritePanelSettings(const HELIQ_PANEL& panel) {
    return HeliqExchange(*this, HELIQ_CMD_WRITE_PANEL, HeliqEncodePanel(panel));
}

namespace {

// The I/O configuration exists from firmware 2.21 on; before the first
// identification the state knows no firmware, and nothing is sent.
bool HasIoConfig(const CHeliq_ThermostatState* state) {
    return state && HeliqHasIOSettings(state->GetFirmwareNumber());
}

}  // namespace

bool CHeliq_ThermostatProtocol::ReadIoConfig(HELIQ_IO_CONFIG* io) {
    if (!HasIoConfig(GetHeliqState())) {
        if (io) *io = HELIQ_FIXED_IO_CONFIG;
        return true;
    }
    BYTE reply[HELIQ_IO_CONFIG_SIZE] = {};
    HELIQ_IO_CONFIG read;
    if (!HeliqExchange(*this, HELIQ_CMD_READ_IO_CONFIG, nullptr, 0, reply, sizeof reply) ||
        !HeliqDecodeIoConfig(reply, sizeof reply, read))
        return false;
    if (io) *io = read;
    return true;
}

bool CHeliq_ThermostatProtocol::WriteIoConfig(const HELIQ_IO_CONFIG& io) {
    if (!HasIoConfig(GetHeliqState())) return true;
    return HeliqExchange(*this, HELIQ_CMD_WRITE_IO_CONFIG, HeliqEncodeIoConfig(io));
}

bool CHeliq_ThermostatProtocol::SendControl(BYTE code) {
    return HeliqExchange(*this, HELIQ_CMD_CONTROL, HeliqBytes{code});
}

bool CHeliq_ThermostatProtocol::SetHeating(bool on) {
    if (!IsDemoMode()) {
        if (!SendControl(on ? HELIQ_CONTROL_HEAT_ON : HELIQ_CONTROL_HEAT_OFF)) return false;
        if (auto* thermostat = dynamic_cast<CHeliq_Thermostat*>(GetSubDevice()))
            thermostat->NoteHeatingSent(on ? CHeliq_Thermostat::HEATING_ON : CHeliq_Thermostat::HEATING_OFF);
        return true;
    }
    CHeliq_ThermostatState* state = GetHeliqState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pSt");
        return false;
    }
    ThermostatStatus status = state->GetStatusRecord();
    CSubDevice* sub = GetSubDevice();
    auto* method = sub ? dynamic_cast<IHeliqMethodFields*>(sub->GetMethod()) : nullptr;
    if (on) {
        status.Status = HELIQ_MODE_CONTROL_ON;
        // A demo thermostat is at its set temperature at once; without a
        // Heliq method it stays where it was.
        if (method) status.Temperature = method->GetHeliqFields().Temperature;
    } else {
        status.Status = HELIQ_MODE_IDLE;
        status.Temperature = kDemoIdleTemperature;
    }
    state->SetStatusRecord(status);
    // No poll reads a demo thermostat: the runtime's temperature and ready
    // flag follow the simulated record here, by the poll's rule.
    if (method) {
        const HELIQ_METHOD_FIELDS fields = method->GetHeliqFields();
        state->SetReady(IsReady(status, fields.Temperature, fields.TempTolerance));
    }
    state->SetTemperature(status.Temperature + kKelvinOffset, true);
    return true;
}

bool CHeliq_ThermostatProtocol::ReadDiagnostics(HELIQ_DIAGNOSTICS* diagnostics) {
    BYTE reply[HELIQ_DIAGNOSTICS_SIZE] = {};
    HELIQ_DIAGNOSTICS read;
    if (!HeliqExchange(*this, HELIQ_CMD_DIAGNOSTICS, nullptr, 0, reply, sizeof reply,
                       HELIQ_DIAGNOSTICS_TIMEOUT_MS) ||
        !HeliqDecodeDiagnostics(reply, sizeof reply, read))
        return false;
    if (diagnostics) *diagnostics = read;
    return true;
}

bool CHeliq_ThermostatProtocol::AddDiagnostics(InfoItemList& list) {
    HELIQ_DIAGNOSTICS diagnostics;
    if (!ReadDiagnostics(&diagnostics)) return false;
    for (const auto& [name, value] : HeliqDiagnosticsLines(diagnostics)) list.Add(name, value);
    return true;
}

bool CHeliq_ThermostatProtocol::AddBoardInfo(InfoItemList& list) {
    // The thermostat's board indexes, and the record layout each is read
    // with (its Ethernet module is the unit's fourth kind of board).
    constexpr struct {
        BYTE index;
        int layout;
    } kBoards[] = {{0, 0}, {1, 1}, {2, 3}};
    bool mainBoard = false;
    for (const auto& board : kBoards) {
        BYTE record[SYNC_BOARD_SIZE] = {};
        const bool read = HeliqExchange(*this, HELIQ_CMD_BOARD_RECORD, &board.index, 1, record, sizeof record) &&
                          AddSyncBoardLines(board.layout, record, sizeof record, list);
        if (board.index == 0) mainBoard = read;
    }
    return mainBoard;
}

// ---- the runtime's subdevice operations ------------------------------------------------

bool CHeliq_ThermostatProtocol::RefreshIdentification(bool) {
    CHeliq_ThermostatState* state = GetHeliqState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pS");
        return false;
    }
    if (!IsUsable()) return false;
    if (IsDemoMode()) return true;
    CDevice* device = GetSubDevice()->GetDevice();
    auto* ro = device ? dynamic_cast<CHeliqROConfig*>(device->GetROConfig()) : nullptr;
    if (!ro) {
        KvoAssertFailed(kSource, __LINE__, L"GetROConfig()");
        return false;
    }
    // The exchanges run without the device lock, which windows take to read
    // the configuration; the results go in under it.
    CString name, model, serial, firmware, firmwareDate, uSpec;
    if (!CHeliqProtocol(device).Identify(&name, &model, &serial, &firmware, &firmwareDate, nullptr, &uSpec)) {
        state->SetState(0);
        CSingleLock lock(device->GetLock(), TRUE);
        ro->Reset();
        return false;
    }
    {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDevName(name);
        ro->SetModel(model);
        ro->SetSerialNumber(serial);
        ro->SetFW(firmware);
        ro->SetFWDate(firmwareDate);
        ro->SetUSpec(uSpec);
    }
    state->SetFirmwareNumber(firmware);
    HELIQ_TEMPERATURE_RANGE range;
    if (!CHeliqProtocol(device).ReadTemperatureRange(&range)) {
        // The refresh failed: the identity just read and the user's unit
        // stay (the thermostat did answer as itself), the range stays what
        // it was, and the failure is told rather than answered as success.
        state->SetState(0);
        return false;
    }
    LONG level = 0;
    {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->m_Range = range;
        level = ro->m_nCritErrorLevel;
    }
    state->SetCritErrorLevel(level);
    return true;
}

bool CHeliq_ThermostatProtocol::PrepareRun(bool master, CBasePoolMethod* method) {
    if (!IsUsable()) return false;
    if (!method || !GetSubDevice()) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod && GetSubDevice()");
        return false;
    }
    if (!master) return true;
    return IsDemoMode();
}

bool CHeliq_ThermostatProtocol::SpareRequest1(int) {
    if (!IsUsable()) return false;
    if (!GetSubDevice()->IsMasterSubDevice()) return true;
    return IsDemoMode();
}

bool CHeliq_ThermostatProtocol::SpareRequest2(int argument) { return SpareRequest1(argument); }

bool CHeliq_ThermostatProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    if (!IsUsable()) return false;
    if (!master || IsDemoMode()) return true;
    IHeliqMethodFields* target = Fields(method);
    if (!target) return false;
    HELIQ_METHOD_FIELDS fields = target->GetHeliqFields();
    // Every read is asked, so that what the thermostat does answer reaches
    // the method even when another read fails.
    bool ok = ReadSetTemperature(&fields.Temperature);
    ok = ReadTolerance(&fields.TempTolerance) && ok;
    ok = ReadPanelSettings(&fields.Panel) && ok;
    ok = ReadIoConfig(&fields.Io) && ok;
    target->SetHeliqFields(fields);
    return ok;
}

bool CHeliq_ThermostatProtocol::WriteMethodOnce(const HELIQ_METHOD_FIELDS& fields, bool heatOver) {
    bool ok = WriteSetTemperature(fields.Temperature);
    ok = WriteTolerance(fields.TempTolerance) && ok;
    ok = WritePanelSettings(fields.Panel) && ok;
    ok = WriteIoConfig(fields.Io) && ok;
    if (fields.Heat != HELIQ_HEAT_KEEP && (heatOver || fields.Heat != HELIQ_HEAT_ON))
        ok = SetHeating(fields.Heat == HELIQ_HEAT_ON) && ok;
    return ok;
}

bool CHeliq_ThermostatProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    if (!IsUsable()) return false;
    if (!master) return true;
    IHeliqMethodFields* source = Fields(method);
    if (!source) return false;
    const HELIQ_METHOD_FIELDS fields = source->GetHeliqFields();
    if (IsDemoMode()) {
        if (fields.Heat == HELIQ_HEAT_ON || fields.Heat == HELIQ_HEAT_OFF) SetHeating(fields.Heat == HELIQ_HEAT_ON);
        return true;
    }
    // A restore gives back what the thermostat had, but never switches its
    // heating on over an error that shut it off (a leak, gas escape).
    bool heatOver = true;
    if (GetSubDevice()->IsRestoringState() && fields.Heat == HELIQ_HEAT_ON) {
        // The reconnection's check told the station of such an error.
        ThermostatStatus status;
        heatOver = !ReadStatus(&status) || HeliqIsControlOn(status.Status) || status.ErrorMask.HighestSetBit() < 0;
    }
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt)
        if (WriteMethodOnce(fields, heatOver)) {
            // The device time it took the method at: what a reconnection's
            // reading is judged against.
            JudgeDeviceTime();
            return true;
        }
    return false;
}

long CHeliq_ThermostatProtocol::JudgeDeviceTime() {
    auto* thermostat = dynamic_cast<CHeliq_Thermostat*>(GetSubDevice());
    HELIQ_DIAGNOSTICS diagnostics;
    if (!thermostat || !ReadDiagnostics(&diagnostics)) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const double nowMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const CSubDevice::InstrumentSeconds now{static_cast<long long>(diagnostics.DeviceTime), nowMs};
    const CSubDevice::InstrumentSeconds before = thermostat->ExchangeDeviceTime(now);
    if (before.seconds < 0) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    return CSubDevice::JudgeInstrumentSeconds(before, now);
}

int CHeliq_ThermostatProtocol::ShutDownByError(const ThermostatStatus& status) {
    const int error = status.ErrorMask.HighestSetBit();
    if (error < 0 || HeliqIsControlOn(status.Status)) return -1;
    CString text;
    text.Format(LoadModuleText(IDS_HELIQ_CONTROL_OFF_BY_ERROR), GetSubDevice()->GetName().GetString(),
                CHeliq_ThermostatState::ErrorText(error).GetString());
    const CHeliq_ThermostatState* state = GetHeliqState();
    ReportDeviceError(this, state ? static_cast<int>(state->GetSeverity(error)) : 2, error, 0, L"%s",
                      text.GetString());
    return error;
}

long CHeliq_ThermostatProtocol::CheckRestart(CBasePoolMethod* held) {
    if (IsDemoMode()) return CSubDevice::INSTRUMENT_KEPT_STATE;
    auto* source = dynamic_cast<IHeliqMethodFields*>(held);
    ThermostatStatus status;
    double setTemperature = 0.0, tolerance = 0.0;
    if (!source || !ReadStatus(&status)) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const DWORD mode = status.Status & HELIQ_MODE_MASK;
    if (mode == HELIQ_MODE_INIT || mode == HELIQ_MODE_PREOPERATIONAL) return CSubDevice::INSTRUMENT_RESTARTED;
    const long seconds = JudgeDeviceTime();
    if (seconds == CSubDevice::INSTRUMENT_RESTARTED) return seconds;
    // Its own shutdown under an error leaves the control off: no restart.
    const bool shutDown = ShutDownByError(status) >= 0;
    // Holding a run's method (for the run going, or the column's settling
    // before it), the control is on unless this station's last word to it
    // was off (the monitor's Turn Off, a method without heating): found off
    // otherwise, the thermostat came back on its power-on state.
    auto* thermostat = dynamic_cast<CHeliq_Thermostat*>(GetSubDevice());
    if (thermostat && thermostat->HasStateOnInstrument() &&
        thermostat->GetHeatingSent() == CHeliq_Thermostat::HEATING_ON && !HeliqIsControlOn(status.Status) &&
        !shutDown)
        return CSubDevice::INSTRUMENT_RESTARTED;
    // Outside a run a setting other than the method's may be the operator's,
    // changed at the thermostat's keys while the method waits for its run:
    // only its device time tells a restart there.
    if (!thermostat || !thermostat->IsAnalysisRunning()) return seconds;
    if (!ReadSetTemperature(&setTemperature) || !ReadTolerance(&tolerance))
        return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    // Compared as the wire carries them: the words written and read, the
    // panel's and I/O configuration's bytes as the write sends them.
    const HELIQ_METHOD_FIELDS fields = source->GetHeliqFields();
    if (!HeliqReadBackIsWord(fields.Temperature, setTemperature) ||
        !HeliqReadBackIsWord(fields.TempTolerance, tolerance))
        return CSubDevice::INSTRUMENT_RESTARTED;
    HELIQ_PANEL panel;
    HELIQ_IO_CONFIG io;
    if (!ReadPanelSettings(&panel) || !ReadIoConfig(&io)) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    // Below firmware 2.21 no write sends the I/O configuration.
    const bool same = HeliqPanelSettingsAreSame(panel, fields.Panel) &&
                      (!HasIoConfig(GetHeliqState()) || HeliqEncodeIoConfig(io) == HeliqEncodeIoConfig(fields.Io));
    return same ? CSubDevice::INSTRUMENT_KEPT_STATE : CSubDevice::INSTRUMENT_RESTARTED;
}

// ---- the poll ------------------------------------------------------------------------------

bool CHeliq_ThermostatProtocol::IsReady(const ThermostatStatus& status, double setTemperature, double tolerance) {
    // A comparison with NaN is false, so a value that is not a number is
    // never within the tolerance.
    return std::fabs(status.Temperature - setTemperature) <= tolerance && HeliqIsControlOn(status.Status);
}

long CHeliq_ThermostatProtocol::PollStatus(bool master, int) {
    if (!IsUsable()) return POLL_NOTHING_STORED;
    if (!master || IsDemoMode()) return POLL_DONE;
    CHeliqDevice* device = GetHeliqDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return POLL_NOTHING_STORED;
    }
    CHeliq_ThermostatState* state = GetHeliqState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pSt");
        return POLL_NOTHING_STORED;
    }
    auto* method = dynamic_cast<IHeliqMethodFields*>(GetSubDevice()->GetMethod());
    if (!method) {
        KvoAssertFailed(kSource, __LINE__, L"pMethod");
        return POLL_NOTHING_STORED;
    }
    ThermostatStatus status;
    if (!ReadStatus(&status)) return POLL_NOTHING_STORED;

    const int lastError = state->GetErrorCode();
    const BYTE lastInputs = state->GetDigitalInputs();
    state->SetStatusRecord(status);
    const int error = state->GetErrorCode();

    const HELIQ_METHOD_FIELDS fields = method->GetHeliqFields();
    state->SetReady(IsReady(status, fields.Temperature, fields.TempTolerance));
    state->SetTemperature(status.Temperature + kKelvinOffset, true);

    // An error is told when it appears, once; a cleared error and the
    // warnings reach the station through the state text.
    if (error != lastError && error >= 0)
        ReportDeviceError(this, static_cast<int>(state->GetSeverity(error)), error, 0, L"%s",
                          CHeliq_ThermostatState::ErrorText(error).GetString());

    if (device->IsFirstPoll()) {
        // The first poll only learns where the lines stand: no edge to tell.
        device->SetInputImage(static_cast<BYTE>(~status.DigitalInputs & kInputBits));
        device->SetOutputImage(static_cast<BYTE>(status.DigitalOutput & kOutputBits));
        device->SetFirstPoll(false);
    } else {
        ReportActiveLowInputEdges(*device, lastInputs, status.DigitalInputs, kInputs);
    }
    return POLL_DONE;
}
