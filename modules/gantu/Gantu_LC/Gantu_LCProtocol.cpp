#include "Gantu_LCProtocol.h"

#include <algorithm>
#include <chrono>

#include "CtrlApp.h"
#include "GantuDevice.h"
#include "GantuDeviceInfoReport.h"
#include "GantuPipeProtocol.h"
#include "GantuProtocol.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "GantuTexts.h"
#include "Gantu_LCState.h"
#include "InputEdges.h"
#include "SubDevice.h"
#include "Units.h"
#include "kvobase.h"
#include "gantu_config.h"

namespace {

constexpr LPCTSTR kSource = L"Gantu_LC/Gantu_LCProtocol.cpp";

// What the poll answers the runtime.
constexpr long kPollNothingStored = 1;
constexpr long kPollDone = 2;

// The control state that stops the pump.
constexpr long kControlStop = 2;

// Shares travel in tenths of a percent.
constexpr int kShareDecimals = 1;
constexpr int kChannelFlowDecimals = 6;

// A demo pump's pressure per ml/min of flow (MPa).
constexpr double kDemoPressurePerFlow = 0.1;
constexpr DWORD kDemoRunningFlags = 0xC0;

// The modes a pump without an I/O configuration works with.
constexpr BYTE kFixedAnalogMode = 0, kFixedInput1Mode = 0, kFixedInput2Mode = 0, kFixedOutputMode = 1;

}  // namespace

CGantu_LCProtocol::CGantu_LCProtocol(CSubDevice* subDevice) : CLCProtocol(subDevice) {}

CGantu_LCProtocol::~CGantu_LCProtocol() = default;

bool CGantu_LCProtocol::KeepsRunningOnClose() const {
    CSubDevice* sub = GetSubDevice();
    CDevice* device = sub ? sub->GetDevice() : nullptr;
    if (!device) return false;
    CSingleLock lock(device->GetLock(), TRUE);
    const auto* rw = dynamic_cast<const CGantuRWConfig*>(device->GetRWConfig());
    return rw && rw->m_bKeepRunningOnClose != 0;
}

bool CGantu_LCProtocol::RefreshIdentification(bool master) {
    CGantu_LCState* state = GetGantuState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pS");
        return false;
    }
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsEnabled()) return false;
    CDevice* device = sub->GetDevice();
    auto* ro = device ? dynamic_cast<CGantuROConfig*>(device->GetROConfig()) : nullptr;
    if (!ro) {
        KvoAssertFailed(kSource, __LINE__, L"GetROConfig()");
        return false;
    }
    if (IsDemoMode()) {
        CGantuProtocol::SetDemoConfiguration(*device, *ro);
        return true;
    }
    // The exchanges run without the device lock, which windows take to read
    // the configuration; the results go in under it. They go through a
    // protocol of their own: this channel's is the gradient runner's, which
    // may be composing its next request while the connection sequence runs.
    CGantuProtocol protocol(device);
    auto* gantu = master ? dynamic_cast<CGantuDevice*>(device) : nullptr;
    if (gantu) gantu->BeginDeviceTimeRead();
    // The advanced description (ASpec) is no part of the refresh: the read-only
    // configuration's read at connection brings it (CGantuProtocol::Connect).
    CString name, model, serial, firmware, firmwareDate, uSpec;
    if (!protocol.Identify(&name, &model, &serial, &firmware, &firmwareDate, nullptr, &uSpec)) {
        state->SetState(0);
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDefault();
        return false;
    }
    CGantuProtocol::StoreIdentity(*device, *ro, name, model, serial, firmware, firmwareDate, uSpec, nullptr);
    state->SetFirmwareText(firmware);
    double volumes[GANTU_CHANNELS] = {};
    if (protocol.ReadSolventVolumes(volumes)) {
        CSingleLock lock(device->GetLock(), TRUE);
        for (int i = 0; i < GANTU_CHANNELS; ++i) ro->SetSolventVolume(i, volumes[i]);
    }
    // The limits gate the firmware's valve map: read after the firmware is
    // in the configuration.
    PumpLimits limits;
    const bool limitsRead = protocol.ReadLimits(&limits);
    {
        CSingleLock lock(device->GetLock(), TRUE);
        if (limitsRead) {
            ro->m_Limits = limits;
        } else {
            state->SetState(0);
            ro->SetDefault();
        }
    }
    // Last: a pump that does not know the command is identified all the same.
    DWORD seconds = 0;
    if (gantu && protocol.ReadDeviceTime(&seconds)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        gantu->NoteDeviceTime(seconds, std::chrono::duration<double, std::milli>(now).count());
    }
    return true;
}

LONG CGantu_LCProtocol::FirmwareNumber() const {
    CSubDevice* sub = GetSubDevice();
    return CGantuProtocol::FirmwareNumber(sub ? sub->GetDevice() : nullptr);
}

bool CGantu_LCProtocol::ReadStatus(PumpStatus* status) {
    BYTE reply[GANTU_STATUS_SIZE] = {};
    if (!GantuExchange(*this, GANTU_CMD_STATUS, nullptr, 0, reply, sizeof reply)) return false;
    PumpStatus read = status ? *status : PumpStatus{};
    if (!GantuDecodeStatus(reply, sizeof reply, FirmwareNumber(), read)) return false;
    Put(status, read);
    return true;
}

bool CGantu_LCProtocol::SendControl(BYTE code) { return GantuExchange(*this, GANTU_CMD_CONTROL, GantuBytes{code}); }

bool CGantu_LCProtocol::SendRunStop(bool run, bool variant) {
    if (!run) return SendControl(GANTU_CONTROL_STOP);
    return SendControl(variant ? GANTU_CONTROL_RUN_KEEP : GANTU_CONTROL_RUN);
}

bool CGantu_LCProtocol::SendPurge(bool on) {
    return SendControl(on ? GANTU_CONTROL_PURGE_ON : GANTU_CONTROL_PURGE_OFF);
}

bool CGantu_LCProtocol::ReadFlow(double* mlPerMin) {
    BYTE reply[GANTU_FLOW_SIZE] = {};
    double flow = 0.0;
    if (!GantuExchange(*this, GANTU_CMD_READ_FLOW, nullptr, 0, reply, sizeof reply) ||
        !GantuDecodeFlow(reply, sizeof reply, flow))
        return false;
    Put(mlPerMin, flow);
    return true;
}

bool CGantu_LCProtocol::WriteFlow(double mlPerMin) {
    return GantuExchange(*this, GANTU_CMD_WRITE_FLOW, GantuEncodeFlow(mlPerMin));
}

bool CGantu_LCProtocol::SetComposition(int count, const double* shares) {
    if (count != 0 && !shares) {
        KvoAssertFailed(kSource, __LINE__, L"nCount == 0 || pConc");
        return false;
    }
    if (count < 0 || count > GANTU_CHANNELS) {
        KvoAssertFailed(kSource, __LINE__, L"0 <= nCount && nCount <= 4");
        return false;
    }
    return GantuExchange(*this, GANTU_CMD_SET_COMPOSITION, GantuEncodeComposition(count, shares));
}

bool CGantu_LCProtocol::ReadPurge(double* flow, double* pressure, BYTE* minutes) {
    BYTE reply[GANTU_PURGE_SIZE] = {};
    double f = 0.0, p = 0.0;
    BYTE m = 0;
    if (!GantuExchange(*this, GANTU_CMD_READ_PURGE, nullptr, 0, reply, sizeof reply) ||
        !GantuDecodePurge(reply, sizeof reply, f, p, m))
        return false;
    Put(flow, f);
    Put(pressure, p);
    Put(minutes, m);
    return true;
}

bool CGantu_LCProtocol::WritePurge(double flow, double pressure, BYTE minutes) {
    return GantuExchange(*this, GANTU_CMD_WRITE_PURGE, GantuEncodePurge(flow, pressure, minutes));
}

bool CGantu_LCProtocol::ReadPanelSettings(int* brightness, BYTE* beep, BYTE* keyLock, BYTE* logLevel,
                                          BYTE* leakageUse) {
    BYTE reply[GANTU_PANEL_SIZE] = {};
    int b = 0;
    BYTE bp = 0, kl = 0, ll = 0, lu = 0;
    if (!GantuExchange(*this, GANTU_CMD_READ_PANEL, nullptr, 0, reply, sizeof reply) ||
        !GantuDecodePanel(reply, sizeof reply, b, bp, kl, ll, lu))
        return false;
    Put(brightness, b);
    Put(beep, bp);
    Put(keyLock, kl);
    Put(logLevel, ll);
    Put(leakageUse, lu);
    return true;
}

bool CGantu_LCProtocol::WritePanelSettings(int brightness, BYTE beep, BYTE keyLock, BYTE logLevel, BYTE leakageUse) {
    return GantuExchange(*this, GANTU_CMD_WRITE_PANEL,
                         GantuEncodePanel(brightness, beep, keyLock, logLevel, leakageUse));
}

bool CGantu_LCProtocol::ReadPressureLimits(double* lowMpa, double* highMpa) {
    BYTE reply[GANTU_PRESSURE_LIMITS_SIZE] = {};
    double low = 0.0, high = 0.0;
    if (!GantuExchange(*this, GANTU_CMD_READ_PRESSURE_LIMITS, nullptr, 0, reply, sizeof reply) ||
        !GantuDecodePressureLimits(reply, sizeof reply, low, high))
        return false;
    Put(lowMpa, low);
    Put(highMpa, high);
    return true;
}

bool CGantu_LCProtocol::WritePressureLimits(double lowMpa, double highMpa) {
    return GantuExchange(*this, GANTU_CMD_WRITE_PRESSURE_LIMITS, GantuEncodePressureLimits(lowMpa, highMpa));
}

bool CGantu_LCProtocol::ReadInitPressure(double* mpa) {
    BYTE reply[GANTU_INIT_PRESSURE_SIZE] = {};
    double value = 0.0;
    if (!GantuExchange(*this, GANTU_CMD_READ_INIT_PRESSURE, nullptr, 0, reply, sizeof reply) ||
        !GantuDecodeInitPressure(reply, sizeof reply, value))
        return false;
    Put(mpa, value);
    return true;
}

bool CGantu_LCProtocol::WriteInitPressure(double mpa) {
    return GantuExchange(*this, GANTU_CMD_WRITE_INIT_PRESSURE, GantuEncodeInitPressure(mpa));
}

bool CGantu_LCProtocol::ReadPumpSettings(double* pulsationLimit, BYTE* auxPumpMode, BYTE* pressureUnit,
                                         BYTE* compensationMode, BYTE* solventLimitUse, double* solventLimit,
                                         bool* autoValveClosing) {
    const LONG firmware = FirmwareNumber();
    BYTE reply[GANTU_PUMP_SETTINGS_SIZE] = {};
    const auto size = static_cast<WORD>(GantuPumpSettingsSize(firmware));
    GantuPumpSettings s;
    if (!GantuExchange(*this, GantuPumpSettingsReadCode(firmware), nullptr, 0, reply, size) ||
        !GantuDecodePumpSettings(reply, size, firmware, s))
        return false;
    Put(pulsationLimit, s.PulsationLimit);
    Put(auxPumpMode, s.AuxPumpMode);
    Put(pressureUnit, s.PressureUnit);
    Put(compensationMode, s.CompensationMode);
    Put(solventLimitUse, s.SolventLimitUse);
    Put(solventLimit, s.SolventLimit);
    Put(autoValveClosing, s.AutoValveClosing);
    return true;
}

bool CGantu_LCProtocol::WritePumpSettings(double pulsationLimit, BYTE auxPumpMode, BYTE pressureUnit,
                                          BYTE compensationMode, BYTE solventLimitUse, double solventLimit,
                                          bool autoValveClosing) {
    const LONG firmware = FirmwareNumber();
    const GantuPumpSettings s{pulsationLimit,  auxPumpMode,  pressureUnit,    compensationMode,
                              solventLimitUse, solventLimit, autoValveClosing};
    return GantuExchange(*this, GantuPumpSettingsWriteCode(firmware), GantuEncodePumpSettings(firmware, s));
}

bool CGantu_LCProtocol::ReadIoConfig(BYTE* analogMode, BYTE* input1Mode, BYTE* input2Mode, BYTE* outputMode) {
    BYTE a = kFixedAnalogMode, i1 = kFixedInput1Mode, i2 = kFixedInput2Mode, o = kFixedOutputMode;
    if (FirmwareNumber() >= GANTU_FW_IO_CONFIG) {
        BYTE reply[GANTU_IO_CONFIG_SIZE] = {};
        if (!GantuExchange(*this, GANTU_CMD_READ_IO_CONFIG, nullptr, 0, reply, sizeof reply) ||
            !GantuDecodeIoConfig(reply, sizeof reply, a, i1, i2, o))
            return false;
    }
    Put(analogMode, a);
    Put(input1Mode, i1);
    Put(input2Mode, i2);
    Put(outputMode, o);
    return true;
}

bool CGantu_LCProtocol::WriteIoConfig(BYTE analogMode, BYTE input1Mode, BYTE input2Mode, BYTE outputMode) {
    if (FirmwareNumber() < GANTU_FW_IO_CONFIG) return true;
    return GantuExchange(*this, GANTU_CMD_WRITE_IO_CONFIG,
                         GantuEncodeIoConfig(analogMode, input1Mode, input2Mode, outputMode));
}

bool CGantu_LCProtocol::ReadSolventVolumes(double volumes[GANTU_CHANNELS]) {
    return GantuReadSolventVolumes(*this, volumes);
}

bool CGantu_LCProtocol::WriteSolventVolumes(const double volumes[GANTU_CHANNELS]) {
    if (!volumes) {
        KvoAssertFailed(kSource, __LINE__, L"SolventVolumes");
        return false;
    }
    return GantuExchange(*this, GANTU_CMD_WRITE_SOLVENT_VOLUMES, GantuEncodeSolventVolumes(volumes));
}

bool CGantu_LCProtocol::ReadBoardRecord(BYTE board, BYTE record[GANTU_BOARD_RECORD_SIZE]) {
    BYTE reply[GANTU_BOARD_RECORD_SIZE] = {};
    BYTE decoded[GANTU_BOARD_RECORD_SIZE] = {};
    if (!GantuExchange(*this, GANTU_CMD_BOARD_RECORD, &board, 1, reply, sizeof reply) ||
        !GantuDecodeBoardRecord(reply, sizeof reply, decoded))
        return false;
    if (record)
        for (int i = 0; i < GANTU_BOARD_RECORD_SIZE; ++i) record[i] = decoded[i];
    return true;
}

bool CGantu_LCProtocol::ReadSensorCalibration(double* offset, double* ratio) {
    BYTE reply[GANTU_SENSOR_CALIBRATION_SIZE] = {};
    double o = 0.0, r = 0.0;
    if (!GantuExchange(*this, GANTU_CMD_SENSOR_CALIBRATION, nullptr, 0, reply, sizeof reply) ||
        !GantuDecodeSensorCalibration(reply, sizeof reply, o, r))
        return false;
    Put(offset, o);
    Put(ratio, r);
    return true;
}

bool CGantu_LCProtocol::ReadFlowRatio(double* ratio) {
    BYTE reply[GANTU_FLOW_RATIO_SIZE] = {};
    double r = 0.0;
    if (!GantuExchange(*this, GANTU_CMD_FLOW_RATIO, nullptr, 0, reply, sizeof reply) ||
        !GantuDecodeFlowRatio(reply, sizeof reply, r))
        return false;
    Put(ratio, r);
    return true;
}

bool CGantu_LCProtocol::ReadGradientCalibration(double* angle5, double* angle95, double* extra1, double* extra2) {
    BYTE reply[GANTU_GRADIENT_CALIBRATION_MAX] = {};
    WORD received = 0;
    double a5 = 0.0, a95 = 0.0, e1 = 0.0, e2 = 0.0;
    if (!GantuExchange(*this, GANTU_CMD_GRADIENT_CALIBRATION, nullptr, 0, reply, GANTU_GRADIENT_CALIBRATION_MIN,
                       GANTU_GRADIENT_CALIBRATION_MAX, &received) ||
        !GantuDecodeGradientCalibration(reply, received, a5, a95, e1, e2))
        return false;
    Put(angle5, a5);
    Put(angle95, a95);
    Put(extra1, e1);
    Put(extra2, e2);
    return true;
}

// ---- the pump's run -----------------------------------------------------------------------

CGantu_LCState* CGantu_LCProtocol::GetGantuState() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CGantu_LCState*>(sub->GetState()) : nullptr;
}

std::vector<CLCSubDevice*> CGantu_LCProtocol::Channels() const {
    auto* lc = dynamic_cast<CLCSubDevice*>(GetSubDevice());
    std::vector<CLCSubDevice*> channels = lc ? lc->GetChannelSubDevices() : std::vector<CLCSubDevice*>{};
    if (channels.size() > GANTU_CHANNELS) channels.resize(GANTU_CHANNELS);
    return channels;
}

long CGantu_LCProtocol::PollStatus(bool master, int) {
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsEnabled()) return kPollNothingStored;
    if (!master) return kPollDone;
    if (IsDemoMode()) {
        // The simulated pump is read as the real one is: each poll gives
        // the channels what the last apply set, also after run preparation
        // forgot it.
        if (CGantu_LCState* state = GetGantuState()) GiveChannelsFlowAndPressure(state->GetStatus());
        return kPollDone;
    }
    if (!sub->GetDevice()) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return kPollNothingStored;
    }
    CGantu_LCState* state = GetGantuState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pSt");
        return kPollNothingStored;
    }
    PumpStatus status;
    if (!ReadStatus(&status)) return kPollNothingStored;
    // The compensation mode is not in the record; without it the poll
    // still stands.
    BYTE compensation = 0;
    if (ReadPumpSettings(nullptr, nullptr, nullptr, &compensation, nullptr, nullptr, nullptr))
        status.CompensationMode = compensation;
    const int previous = state->GetErrorCode();
    const BYTE previousInputs = state->GetDigitalInputs();
    state->StoreStatus(status);
    const int error = state->GetErrorCode();
    state->SetReady(status.IsReady());
    if (!GiveChannelsFlowAndPressure(status)) return kPollNothingStored;
    // An error is told once, when it appears; its clearing and warnings
    // are not.
    if (error != previous && error >= 0)
        ReportDeviceError(this, GantuErrorSeverity(error), error, 0, L"%s", state->GetErrorText(error).GetString());
    ReportInputEdges(status, previousInputs);
    return kPollDone;
}

// The pump reports one total flow and one pressure; each channel shows its
// share of the flow and the pump's pressure.
bool CGantu_LCProtocol::GiveChannelsFlowAndPressure(const PumpStatus& status) const {
    const std::vector<CLCSubDevice*> channels = Channels();
    for (size_t i = 0; i < channels.size(); ++i) {
        auto* channelState = channels[i] ? dynamic_cast<CLCState*>(channels[i]->GetState()) : nullptr;
        if (!channelState) {
            KvoAssertFailed(kSource, __LINE__, L"pSD && pSD->GetState()");
            return false;
        }
        // Tenths of a percent of thousandths of a ml/min: a channel's flow has
        // six places at most (27.4 % of 1 ml/min is 0.274, not the product
        // 0.27399999999999997), so that their sum reads as the total.
        const double flow = KvoRoundValue(status.Shares[i] * status.TotalFlow / 100.0, kChannelFlowDecimals);
        channelState->SetFlowAndPressure(flow, true, status.Pressure, true);
    }
    return true;
}

void CGantu_LCProtocol::ReportInputEdges(const PumpStatus& status, BYTE previousInputs) {
    CSubDevice* sub = GetSubDevice();
    auto* device = sub ? dynamic_cast<CGantuDevice*>(sub->GetDevice()) : nullptr;
    if (!device) return;
    // The first record after a connection only tells where the lines stand
    // (the inputs are active low): nothing changed that the station could
    // have seen before. Every record keeps the images the station's line
    // reads answer.
    if (device->IsFirstPoll())
        device->SetFirstPoll(false);
    else
        ReportActiveLowInputEdges(*device, previousInputs, status.DigitalInputs, 3);
    device->SetSimulatedInputs(static_cast<BYTE>(~status.DigitalInputs & 7));
    device->SetSimulatedOutput(static_cast<BYTE>(status.DigitalOutput & 1));
}

bool CGantu_LCProtocol::AcceptMethod(bool, CBasePoolMethod*, CBasePoolMethod* aMethod) {
    if (!aMethod) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod");
        return false;
    }
    CSubDevice* sub = GetSubDevice();
    if (!sub) {
        KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
        return false;
    }
    return sub->IsEnabled();
}

bool CGantu_LCProtocol::ApplyFlowAndComposition(bool master) {
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsEnabled()) return false;
    if (!master) return true;
    CGantu_LCState* state = GetGantuState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pSt");
        return false;
    }
    double shares[GANTU_CHANNELS] = {};
    double total = 0.0;
    const std::vector<CLCSubDevice*> channels = Channels();
    for (size_t i = 0; i < channels.size(); ++i) {
        shares[i] = channels[i]->GetSetFlow();
        total += shares[i];
    }
    if (total != 0.0) {
        for (double& share : shares) share = KvoRoundValue(share / total * 100.0, kShareDecimals);
        GantuNormaliseShares(shares);
    }
    if (IsDemoMode()) {
        PumpStatus status = state->GetStatus();
        // Held as the pump's record holds them: a sum of channel flows
        // would otherwise show its binary remainder (0.09999999999999999).
        status.TotalFlow = GantuStatusFlow(total);
        std::copy(shares, shares + GANTU_CHANNELS, status.Shares);
        status.Pressure = GantuStatusPressure(status.TotalFlow * kDemoPressurePerFlow);
        status.Flags = total > 0.0 ? kDemoRunningFlags : GANTU_FLAG_READY;
        // A purge request is taken here as the pump would take it; one left
        // pending would purge the real pump at the first apply after demo.
        if (double pressure = 0.0; state->GetPurgeRequest(&pressure)) {
            if (total > 0.0) status.Flags |= GANTU_FLAG_PURGING;
            state->SetPurgeRequest(false, pressure);
        }
        state->StoreStatus(status);
        // The simulated pump delivers what it was set to at once: the
        // station reads each channel's flow and the pressure as measured.
        return GiveChannelsFlowAndPressure(status);
    }
    bool ok = true;
    if (total != 0.0) ok = SetComposition(GANTU_CHANNELS, shares);
    double purgePressure = 0.0;
    if (state->GetPurgeRequest(&purgePressure)) {
        ok = SendRunStop(false, false) && ok;
        ok = WritePurge(total, purgePressure, 0) && ok;
        ok = SendPurge(true) && ok;
        state->SetPurgeRequest(false, purgePressure);
    } else if (state->IsPurging()) {
        // A purge the pump still runs ends before the new flow; the flow
        // command that follows tells whether the pump listens.
        SendPurge(false);
    }
    ok = WriteFlow(total) && ok;
    // A pump that missed its composition or flow is not started on it.
    if (!ok) return false;
    return SendRunStop(total > 0.0, GantuRunKeepsVariant(FirmwareNumber(), KeepsRunningOnClose()));
}

bool CGantu_LCProtocol::StopPump(bool master, long controlState) {
    CGantu_LCState* state = GetGantuState();
    if (!state) {
        KvoAssertFailed(kSource, __LINE__, L"pS");
        return false;
    }
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsEnabled()) return false;
    if (!master || state->GetCloseFlag() || controlState != kControlStop) return true;
    for (CLCSubDevice* channel : Channels()) channel->SetSetFlow(0.0);
    return ApplyFlowAndComposition(master);
}
