/*
 * Ties one pump channel to its device, its state and its method: capability queries, run start,
 * close, method activation, method check and the judgement after a reconnect. Most overrides do
 * the pump's own part and leave the rest to CLCRunPump, so the order around that base call
 * matters. Configuration values are copied out under the device lock and used after it is
 * released. The restart verdict is stored on the device, where the master writes it and the other
 * channels read it.
 */
#include "Gantu_LC.h"

#include "ControlCodes.h"
#include "DataClass.h"
#include "GantuDevice.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LCMethod.h"
#include "Gantu_LCMethodCheck.h"
#include "Gantu_LCProtocol.h"
#include "kvobase.h"

using kvo::base::checkAssert;


// Null when there is no device or it is of another type, so callers test the result before use.
CGantuDevice* CGantu_LC::GetGantuDevice() const { return dynamic_cast<CGantuDevice*>(GetDevice()); }

CGantu_LCState* CGantu_LC::GetGantuState() const { return dynamic_cast<CGantu_LCState*>(GetState()); }

bool CGantu_LC::QueryFlag(long code) {
    CGantuDevice* device = GetGantuDevice();
    if (!checkAssert(device != nullptr, __FILE__, __LINE__, L"pD", nullptr)) return false;
    bool auxPump = false, auxMonitor = false;
    {
        // The lock covers only the copying of the two flags; the switch below, with its call into
        // the base class, runs without it. With no user configuration both flags stay false.
        CSingleLock lock(&device->GetDeviceLock(), TRUE);
        if (const CGantuRWConfig* rw = device->GetRWConfig()) {
            auxPump = rw->m_bAuxPump != 0;
            auxMonitor = rw->m_bAuxMonitor != 0;
        }
    }
    switch (code) {
    case QUERY_MASTER:
        return IsMasterSubDevice();
    case QUERY_AUX_MONITOR:
        return IsMasterSubDevice() && (auxMonitor || auxPump);
    case QUERY_RESERVED:
        return false;
    case QUERY_AUX_PUMP:
        return auxPump;
    default:
        return CLCRunPump::QueryFlag(code);
    }
}

bool CGantu_LC::Start(long code) {
    if (code == CONTROL_POST_RUN_HOLD) return true;
    // The simulated pump's readings are never from before the run, and a
    // row taken between the preparation and the next demo poll would show
    // none: demo mode keeps what the last apply set.
    if (code == CONTROL_INIT_RUN && IsDemo()) return CLCSubDevice::Start(code);
    return CLCRunPump::Start(code);
}

bool CGantu_LC::OnInstrumentClose() {
    CGantuDevice* device = GetGantuDevice();
    const bool haveRW = device && device->GetRWConfig() != nullptr;
    CGantu_LCState* state = GetGantuState();
    if (!checkAssert(haveRW, __FILE__, __LINE__, L"pRWConfig!=0", nullptr)) return false;
    if (!checkAssert(state != nullptr, __FILE__, __LINE__, L"pState!=0", nullptr)) return false;
    // The flag must be set before the base close, which is when the stop would be sent, and
    // cleared afterwards whatever the result, or a later stop would be skipped too. Both checks
    // come first, so an early return cannot leave it set.
    state->SetCloseFlag(device->KeepsRunningOnClose());
    const bool ok = CLCRunPump::OnInstrumentClose();
    state->SetCloseFlag(false);
    return ok;
}

bool CGantu_LC::ActivateMethod(CBasePoolMethod* method, bool flag) {
    if (IsAuxiliaryPumpUsed() && !flag) {
        // A null method stands for the current one. If neither yields a Gantu method, activation
        // fails before the base class has applied anything.
        auto* pool = dynamic_cast<CGantu_LCMethod*>(method ? method : GetCurrentMethod());
        if (!checkAssert(pool != nullptr, __FILE__, __LINE__, L"p", nullptr)) return false;
        const CGantu_LCSpecificMethod* specific = pool->GetGantuSpecific();
        if (!checkAssert(specific != nullptr, __FILE__, __LINE__, L"pS", nullptr)) return false;
        SetAuxiliaryPumpFlow(specific->m_dAuxInitFlow);
    }
    return CLCRunPump::ActivateMethod(method, flag);
}

bool CGantu_LC::IsAuxiliaryPumpUsed() {
    CGantuDevice* device = GetGantuDevice();
    if (!device) return checkAssert(false, __FILE__, __LINE__, L"GetRWConfig()", nullptr);
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    const CGantuRWConfig* rw = device->GetRWConfig();
    if (!checkAssert(rw != nullptr, __FILE__, __LINE__, L"GetRWConfig()", nullptr)) return false;
    return rw->m_bAuxPump != 0;
}

bool CGantu_LC::ReadCheckConfig(GantuLCCheckInput& in, CUserUnits& units) {
    CGantuDevice* device = GetGantuDevice();
    if (!checkAssert(device != nullptr, __FILE__, __LINE__, L"pRO", nullptr)) return false;
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    const CGantuRWConfig* rw = device->GetRWConfig();
    const long channel = GetChannelNo();
    // The channel number indexes the per-channel records, so channel 2 needs at least three of
    // them.
    const bool haveUnits = rw && channel >= 0 && channel < static_cast<long>(rw->m_Gantu_LCConfig.size());
    if (!checkAssert(haveUnits, __FILE__, __LINE__, L"pSC", nullptr)) return false;
    units = rw->m_Gantu_LCConfig[static_cast<size_t>(channel)].m_Units;
    const CGantuROConfig* ro = device->GetROConfig();
    if (!checkAssert(ro != nullptr, __FILE__, __LINE__, L"pRO", nullptr)) return false;
    in.limits = ro->m_Limits;
    in.firmware = GantuFirmwareNumber(ro->GetFW());
    in.pumpName = ro->GetDevName();
    in.auxPump = rw->m_bAuxPump != 0;
    // Released early because the name fallback calls back into the device and needs nothing more
    // from the configurations.
    lock.Unlock();
    if (in.pumpName.IsEmpty()) device->GetDeviceName(in.pumpName);
    return true;
}

long CGantu_LC::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                            CString& methodErrors) {
    const long base = CLCRunPump::CheckMethod(flags, method, data, errors, methodErrors);
    // Only a base result of 1 lets the pump's own check run; any other result goes back unchanged.
    if (base != 1) return base;
    auto* pool = dynamic_cast<CGantu_LCMethod*>(method);
    if (!checkAssert(pool != nullptr, __FILE__, __LINE__, L"p", nullptr)) return 0;
    const CGantu_LCSpecificMethod* specific = pool->GetGantuSpecific();
    if (!checkAssert(specific != nullptr, __FILE__, __LINE__, L"s", nullptr)) return 0;

    GantuLCCheckInput in;
    CUserUnits units;
    if (!ReadCheckConfig(in, units)) return 0;
    in.specific = specific;
    in.lowLimit = specific->GetMinPressure();
    in.highLimit = specific->GetMaxPressure();
    in.limitUnit = specific->m_nPressureUnits;
    in.master = IsMasterSubDevice();
    in.kind = flags;
    // A change of the auxiliary pump's flow (kind 6) is checked for the
    // flow the station passes, the record's fourth value.
    in.auxFlowChange = data.R5;
    in.subName = GetName();
    // Points at the local copy, so the input must not be used beyond this call.
    in.units = &units;
    // Steps are added in channel order, one entry per solvent. The list stays empty for an
    // auxiliary pump or a method without a gradient.
    if (!in.auxPump) {
        const CPumpGradient* gradient = pool->GetGradient();
        if (gradient)
            for (int i = 0; i < CPumpGradient::kSolvents; ++i) in.channelSteps.push_back(gradient->GetChannelSteps(i));
    }
    CMethodCheck check(methodErrors);
    if (!GantuCheckLCMethod(in, check)) return 0;
    return check.GetResult();
}

// ---- a reconnected pump ------------------------------------------------------------------------------

long CGantu_LC::CheckInstrumentRestart() {
    if (IsDemo()) return INSTRUMENT_KEPT_STATE;
    CGantuDevice* device = GetGantuDevice();
    if (!device) return INSTRUMENT_RESTART_UNKNOWN;
    // This is the verdict last stored, so the master has to be judged first on each connection.
    if (!IsMasterSubDevice()) return device->GetRestartVerdict();
    long verdict = device->JudgeDeviceTime();
    // A restart shown by the device time is final. Otherwise the checks below can only change the
    // verdict to restarted or unknown, never back to kept.
    if (verdict != INSTRUMENT_RESTARTED && dynamic_cast<CGantu_LCMethod*>(GetMethod())) {
        CGantu_LCProtocol protocol(this);
        // In a run whose table asks a flow the pump runs: one found stopped
        // lost the run (a stop at the monitor leaves no flow asked).
        double asked = 0.0;
        // Summed over the channels because one may rightly stand at zero: A at 0 and B at 1.0
        // still ask 1.0, so the pump should be running.
        for (CLCSubDevice* channel : GetChannelSubDevices()) asked += channel->GetSetFlow();
        if (IsAnalysisRunning() && asked > 0.0) {
            PumpStatus status;
            // An unread status does not end the judgement: the settings are still compared, and a
            // difference during a run turns unknown into restarted.
            if (!protocol.ReadStatus(&status))
                verdict = INSTRUMENT_RESTART_UNKNOWN;
            else if (!status.IsRunning())
                verdict = INSTRUMENT_RESTARTED;
        }
        if (verdict != INSTRUMENT_RESTARTED) {
            // Outside a run a setting other than the method's may be the
            // operator's, made at the pump's keys while the method waits for
            // its run: only the device time tells a restart there.
            const auto settings = protocol.CompareMethodSettings(GetMethod());
            if (settings == CGantu_LCProtocol::SETTINGS_DIFFER)
                verdict = IsAnalysisRunning() ? INSTRUMENT_RESTARTED : INSTRUMENT_RESTART_UNKNOWN;
            else if (settings == CGantu_LCProtocol::SETTINGS_UNREAD)
                verdict = INSTRUMENT_RESTART_UNKNOWN;
        }
    }
    // Stored even when unknown, so that the other channels do not pick up the verdict of an
    // earlier connection.
    device->SetRestartVerdict(verdict);
    return verdict;
}
