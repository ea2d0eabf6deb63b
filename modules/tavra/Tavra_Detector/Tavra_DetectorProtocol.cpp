#include "Tavra_DetectorProtocol.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "BitMask64.h"
#include "CtrlApp.h"
#include "HiResTimer.h"
#include "PoolMethod.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "TavraClassIds.h"
#include "TavraProtocol.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "Tavra_Detector.h"
#include "Tavra_DetectorState.h"
#include "Tavra_PDADetectorProtocol.h"
#include "kvobase.h"
#include "subdevices.h"
#include "kvo/sdk/device_link.h"

namespace {
// Lamp status codes 1 "On", 2 "Init" and 4 "Unstable" mean a lit lamp.
bool LampIsLit(BYTE status) { return IsStateNotOperating(status); }

// Lamp records of status page 0: ages in seconds.
constexpr int kPage0D2Age = 24;
constexpr int kPage0WAge = 28;

DWORD ReadDword(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
}  // namespace

CTavra_DetectorProtocol::CTavra_DetectorProtocol(CSubDevice* subDevice)
    : CTavraSubDeviceProtocol<CDetectorProtocol>(subDevice) {}
CTavra_DetectorProtocol::~CTavra_DetectorProtocol() = default;

CTavra_Detector* CTavra_DetectorProtocol::GetSubDevice() const {
    auto* p = dynamic_cast<CTavra_Detector*>(CDetectorProtocol::GetSubDevice());
    KVO_ASSERT(p != nullptr);
    return p;
}

CTavraDevice* CTavra_DetectorProtocol::GetDevice() const { return GetTavraDevice(); }

CTavraRWConfig* CTavra_DetectorProtocol::GetRWConfig() const {
    CTavraDevice* device = GetDevice();
    return device ? device->GetRWConfig() : nullptr;
}

CTavraROConfig* CTavra_DetectorProtocol::GetROConfig() const {
    CTavraDevice* device = GetDevice();
    return device ? device->GetROConfig() : nullptr;
}

void CTavra_DetectorProtocol::StoreLampTimes(CTavraDevice* device) {
    CTavraROConfig* ro = GetROConfig();
    if (!ro) return;
    DWORD d2 = 0, w = 0;
    const bool statusOn = device->WithAllData([&](const TAVRA_ALL_DATA& all) {
        d2 = ReadDword(&all.StatusPages[0][kPage0D2Age]);
        w = ReadDword(&all.StatusPages[0][kPage0WAge]);
        return all.StatusHeader[TAVRA_SH_SUB_STATUS] != 0;
    });
    if (!statusOn) return;
    // The RO configuration is read on the station's threads too.
    CSingleLock lock(device->GetLock(), TRUE);
    ro->SetTime(0, d2);
    ro->SetTime(1, w);
}

bool CTavra_DetectorProtocol::RefreshIdentification(bool) {
    if (!IsActive()) return false;
    CTavraROConfig* ro = GetROConfig();
    if (!KVO_ASSERT(ro != nullptr)) return false;
    CTavraDevice* device = GetDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    if (IsDemoMode()) {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDemoDefaults();
        ro->SetSerialNumber(LoadModuleString(IDS_TAVRA_DEMO_SERIAL));
        return true;
    }
    CTavra_DetectorState* state = GetSubDevice()->GetTavraState();
    bool ok = true;
    // The identification with the capabilities, into the device's RO
    // configuration: read once per connection. The connection's own
    // identification (or an earlier channel's refresh) of the same
    // connection sequence stands for every channel; on a slow link each
    // reading again kept the stream away for seconds per channel.
    const std::uint64_t sequence = kvo::sdk::runningConnectionSequence(device);
    if (sequence == 0 || device->GetIdentifiedInSequence() != sequence) {
        CTavraProtocol protocol(device);
        ok = protocol.Connect(nullptr);
    }
    if (!ok) {
        // The last identification stays: an instrument that does not answer
        // has not changed, and invented limits would mislead the method
        // checks until it answers again.
        if (state) state->SetState(0);
        return false;
    }
    StoreLampTimes(device);
    LONG level;
    {
        CSingleLock lock(device->GetLock(), TRUE);
        level = ro->m_Capabilities.CritErrorLevel;
    }
    if (state) state->SetCritErrorLevel(level);
    return true;
}

bool CTavra_DetectorProtocol::PrepareRun(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr)) return false;
    if (!KVO_ASSERT(method != nullptr)) return false;
    auto* common = dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT(common != nullptr)) return false;
    if (!KVO_ASSERT(method->GetSpecific() != nullptr)) return false;
    if (!IsActive()) return false;
    CTavraDevice* device = GetDevice();
    if (!IsDemoMode() && common->m_bStartAutozero && device)
        device->WithAllData([](TAVRA_ALL_DATA& all) { all.AutozeroPending = 1; });
    return true;
}

bool CTavra_DetectorProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!KVO_ASSERT(method != nullptr)) return false;
    auto* common = dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT(common != nullptr)) return false;
    if (!KVO_ASSERT(method->GetSpecific() != nullptr)) return false;
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    CTavraDevice* device = GetDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    CTavraProtocol protocol(device);
    return protocol.Subscribe(1, 0, 0) && protocol.ReadModePars(&common->m_ModePars) &&
           protocol.ReadConfigPars(&common->m_ConfigPars) && protocol.ReadChannelsPars(common->m_ChannelPars);
}

bool CTavra_DetectorProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!KVO_ASSERT(method != nullptr)) return false;
    auto* common = dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT(common != nullptr)) return false;
    CTavraRWConfig* rw = GetRWConfig();
    if (!KVO_ASSERT(rw != nullptr)) return false;
    if (!IsActive()) return false;
    CTavraDevice* device = GetDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    if (IsDemoMode()) return SendMethodDemo(device, *common, rw->m_bEnablePDA);
    // One retry of the whole sequence: a lamp switch or a record may fail
    // while the instrument is busy changing its mode.
    for (int attempt = 0; attempt < 2; ++attempt)
        if (SendMethodAttempt(device, *common, rw->m_bEnablePDA)) return true;
    return false;
}

bool CTavra_DetectorProtocol::SendMethodDemo(CTavraDevice* device, const CTavraCommonDetectorMethod& common,
                                             bool enablePDA) {
    const TAVRA_CONFIG_PARS& cfg = common.m_ConfigPars;
    // A method that switches a lamp decides the lamps from now on; one that
    // keeps them leaves the simulated power-on to light them.
    if (common.m_nPriLamp != CTavraCommonDetectorMethod::LAMP_KEEP ||
        common.m_nSecLamp != CTavraCommonDetectorMethod::LAMP_KEEP)
        device->GetDemoInstrument().NoteLampsSwitched();
    device->WithAllData([&](TAVRA_ALL_DATA& all) {
        BYTE* header = all.StatusHeader;
        if (common.m_nPriLamp != CTavraCommonDetectorMethod::LAMP_KEEP)
            header[TAVRA_SH_D2_LAMP] = common.m_nPriLamp == CTavraCommonDetectorMethod::LAMP_ON ? 1 : 0;
        if (common.m_nSecLamp != CTavraCommonDetectorMethod::LAMP_KEEP)
            header[TAVRA_SH_W_LAMP] = common.m_nSecLamp == CTavraCommonDetectorMethod::LAMP_ON ? 1 : 0;
        header[TAVRA_SH_PREV_STATE] = header[TAVRA_SH_STATE];
        const bool lit = LampIsLit(header[TAVRA_SH_D2_LAMP]) || LampIsLit(header[TAVRA_SH_W_LAMP]);
        header[TAVRA_SH_STATE] = static_cast<BYTE>(lit ? TAVRA_STATE_READY : TAVRA_STATE_LAMP_OFF);
        for (int k = 0; k < TAVRA_DETECTOR_CHANNELS; ++k) all.DetectorWL[k] = common.m_ChannelPars[k].wSampleWL;
        all.MathFunction[0] = cfg.nMathFunction1;
        all.MathFunction[1] = cfg.nMathFunction2;
        all.ChannelRate = cfg.wChannelRate;
        all.SpectrumRate = enablePDA ? cfg.wSpectrumRate : cfg.wChannelRate;
    });
    // The PDA channel's own transfer is skipped while this channel speaks
    // for the instrument: the spectral range of the shared method goes with
    // this one, as the instrument's whole method does.
    if (enablePDA) CTavra_PDADetectorProtocol::SetDemoSpectrumRange(*device, common.m_SpectrumPars);
    return true;
}

bool CTavra_DetectorProtocol::SendMethodAttempt(CTavraDevice* device, const CTavraCommonDetectorMethod& common,
                                                bool enablePDA) {
    CTavraProtocol protocol(device);
    const bool subscribed = protocol.Subscribe(1, 0, 0) || protocol.Subscribe(1, 0, 0);

    // Lamps stay as they are unless the method asks otherwise.
    bool wantD2 = false, wantW = false;
    BYTE lamps[TAVRA_LAMP_STATES_SIZE] = {};
    const bool goAhead = subscribed && protocol.ReadLampStates(lamps);
    if (goAhead) {
        wantD2 = LampIsLit(lamps[0]);
        wantW = LampIsLit(lamps[1]);
    }
    // Given again to an instrument connected again, or found restarted later
    // (a restore), they are as this station last asked them: a restarted one
    // shows its power-on lamps, not the run's.
    const int asked = device->GetLampsAsked();
    CSubDevice* sub = CDetectorProtocol::GetSubDevice();
    const bool restoring = kvo::sdk::runningConnectionSequence(device) != 0 || (sub && sub->IsRestoringState());
    if (asked >= 0 && restoring) {
        wantD2 = (asked & 1) != 0;
        wantW = (asked & 2) != 0;
    }
    if (common.m_nPriLamp != CTavraCommonDetectorMethod::LAMP_KEEP)
        wantD2 = common.m_nPriLamp == CTavraCommonDetectorMethod::LAMP_ON;
    if (common.m_nSecLamp != CTavraCommonDetectorMethod::LAMP_KEEP)
        wantW = common.m_nSecLamp == CTavraCommonDetectorMethod::LAMP_ON;

    TAVRA_MODE_PARS mode{};
    TAVRA_CONFIG_PARS config{};
    bool modeOk = goAhead && protocol.ReadModePars(&mode) && protocol.ReadConfigPars(&config);
    if (modeOk) {
        const TAVRA_MODE_PARS& wanted = common.m_ModePars;
        const bool sameMode = mode.wSpeedMode == wanted.wSpeedMode && mode.nNegativeRange == wanted.nNegativeRange &&
                              mode.nLampTurnMode == wanted.nLampTurnMode;
        if (!sameMode) {
            // The instrument takes a new mode only with its lamps off.
            protocol.SetLamps(0);
            const double start = GetHiResTimeMs();
            for (;;) {
                const BYTE state = device->WithAllData(
                    [](const TAVRA_ALL_DATA& all) { return all.StatusHeader[TAVRA_SH_STATE]; });
                if (state == TAVRA_STATE_LAMP_OFF || GetHiResTimeMs() - start >= kLampOffWaitMs) break;
                Sleep(100);
            }
            modeOk = protocol.WriteModePars(&wanted);
        }
    }
    if (!modeOk) return false;

    // The instrument's own record, with the method's settings over it.
    TAVRA_CONFIG_PARS send = common.m_ConfigPars;
    send.wSpectrumRate = enablePDA ? common.m_ConfigPars.wSpectrumRate : common.m_ConfigPars.wChannelRate;
    send.wReserved20 = config.wReserved20;
    send.nReserved43 = 0;
    send.wReserved52 = 0;
    send.wReserved54 = 0;
    // The PDA channel's own transfer is skipped while this channel speaks
    // for the instrument: the spectral block of the shared method goes with
    // this one (the streams are off here, as the instrument wants it).
    if (!protocol.WriteConfigPars(&send) || !protocol.WriteChannelsPars(common.m_ChannelPars) ||
        (enablePDA && !protocol.WriteSpectrumPars(&common.m_SpectrumPars)) || !protocol.ReadLampStates(lamps))
        return false;
    const BYTE wantLamps = static_cast<BYTE>((wantD2 ? 1 : 0) | (wantW ? 2 : 0));
    if (LampIsLit(lamps[0]) != wantD2 || LampIsLit(lamps[1]) != wantW) return protocol.SetLamps(wantLamps);
    device->SetLampsAsked(wantLamps);
    // The method is in: the data come back now, not at the next poll, so that
    // a run started right after it loses no sample. Lamps switched above
    // leave the instrument warming up, and a new mode leaves its lamps off:
    // the poll resumes the streams once it reports ready. A refusal here is
    // the poll's to mend too.
    protocol.ResumeDataStreams();
    return true;
}

long CTavra_DetectorProtocol::CheckRestart() {
    // The device's records, whichever channel asks (the spectral one is not
    // this protocol's own kind of channel).
    CTavraDevice* device = GetDevice();
    CTavraRWConfig* rw = GetRWConfig();
    if (!device || !rw) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    // The master channel's method is the one the instrument was given.
    CSubDevice* sub = CDetectorProtocol::GetSubDevice();
    const auto* common = sub ? sub->GetInstrumentCommon<CTavraCommonDetectorMethod>() : nullptr;
    if (!common) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    if (IsDemoMode()) return CSubDevice::INSTRUMENT_KEPT_STATE;
    // Its own seconds (status page 0) are judged by the first page after
    // this connection, against the last one before it.
    device->WithAllData([](TAVRA_ALL_DATA& all) {
        if (!all.PageZeroSeen) return;
        all.PageZeroRunBefore = all.PageZeroRunSeconds;
        all.PageZeroAgeBefore = all.PageZeroAgeSeconds;
        all.PageZeroTimeBefore = all.PageZeroTime;
        all.PageZeroCheckDue = 1;
        all.RestartSeen = 0;
    });
    // Outside a run a record or lamp other than the method's may be the
    // operator's, set at the instrument's keys while the method waits for its
    // run: only those seconds tell a restart there.
    if (!sub->GetInstrumentChannel()->IsAnalysisRunning()) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const bool enablePDA = rw->m_bEnablePDA;
    CTavraProtocol protocol(device);
    TAVRA_MODE_PARS mode{};
    TAVRA_CONFIG_PARS config{};
    TAVRA_CHANNEL_PARS channels[TAVRA_CHANNEL_COUNT]{};
    TAVRA_SPECTRUM_PARS spectrum{};
    if (!protocol.ReadModePars(&mode) || !protocol.ReadConfigPars(&config) || !protocol.ReadChannelsPars(channels) ||
        (enablePDA && !protocol.ReadSpectrumPars(&spectrum)))
        return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    BYTE lamps[TAVRA_LAMP_STATES_SIZE] = {};
    if (!protocol.ReadLampStates(lamps)) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const TAVRA_MODE_PARS& m = common->m_ModePars;
    // The configuration record as the write sends it (SendMethodAttempt):
    // the method's, with the spectrum rate where the firmware keeps one of
    // its own (the older record has one rate, which the read gives as both)
    // and the instrument's own word at offset 20. Every setting of it is the
    // method's: the analog outputs, digital inputs and output, thresholds,
    // display, fan and lamp preset as much as the rates.
    TAVRA_CONFIG_PARS sent = common->m_ConfigPars;
    const bool ownSpectrumRate = device->GetFirmwareNumber() >= TAVRA_CONFIG_FIRMWARE;
    sent.wSpectrumRate = !ownSpectrumRate ? config.wSpectrumRate
                         : enablePDA      ? common->m_ConfigPars.wSpectrumRate
                                          : common->m_ConfigPars.wChannelRate;
    sent.wReserved20 = config.wReserved20;
    sent.nReserved43 = 0;
    sent.wReserved52 = 0;
    sent.wReserved54 = 0;
    config.nReserved43 = 0;
    config.wReserved52 = 0;
    config.wReserved54 = 0;
    bool same = mode.wSpeedMode == m.wSpeedMode && mode.nNegativeRange == m.nNegativeRange &&
                mode.nLampTurnMode == m.nLampTurnMode && std::memcmp(&config, &sent, sizeof sent) == 0;
    for (int k = 0; k < TAVRA_CHANNEL_COUNT; ++k) {
        const TAVRA_CHANNEL_PARS& a = channels[k];
        const TAVRA_CHANNEL_PARS& b = common->m_ChannelPars[k];
        same = same && a.wSampleWL == b.wSampleWL && a.wSampleBW == b.wSampleBW && a.wRefWL == b.wRefWL &&
               a.wRefBW == b.wRefBW && (a.dwRefUse != 0) == (b.dwRefUse != 0);
    }
    if (enablePDA) {
        const TAVRA_SPECTRUM_PARS& b = common->m_SpectrumPars;
        same = same && spectrum.wStartWL == b.wStartWL && spectrum.wStopWL == b.wStopWL &&
               spectrum.wSampleBW == b.wSampleBW;
    }
    if (!same) return CSubDevice::INSTRUMENT_RESTARTED;
    // The lamps as this station last asked them (the method, or a monitor
    // switch since). Before any such wish a run with both lamps dark cannot
    // tell: the run measures with a lamp lit.
    const int asked = device->GetLampsAsked();
    const bool d2 = LampIsLit(lamps[0]), w = LampIsLit(lamps[1]);
    long lampVerdict = CSubDevice::INSTRUMENT_KEPT_STATE;
    if (asked >= 0) {
        if (d2 != ((asked & 1) != 0) || w != ((asked & 2) != 0)) return CSubDevice::INSTRUMENT_RESTARTED;
    } else if (!d2 && !w) {
        lampVerdict = CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    }
    return lampVerdict;
}

long CTavra_DetectorProtocol::PollDemo(CTavraDevice* device, CTavra_DetectorState* state) {
    // The simulated instrument sends what it measured since the last poll.
    device->GetDemoInstrument().Run(*device, GetHiResTimeMs());
    const BYTE deviceState = device->WithAllData([](TAVRA_ALL_DATA& all) {
        const BYTE s = all.StatusHeader[TAVRA_SH_STATE];
        const bool ready = IsStateReady(s);
        all.ChannelFrameRate = ready ? all.ChannelRate : 0.0;
        all.SpectrumFrameRate = ready ? all.SpectrumRate : 0.0;
        return s;
    });
    state->SetDeviceStatus(deviceState, -1, -1);
    state->SetReady(IsStateReady(deviceState));
    return 2;
}

long CTavra_DetectorProtocol::PollStatus(bool master, int) {
    if (!IsActive()) return 1;
    CTavraDevice* device = GetDevice();
    if (!KVO_ASSERT(device != nullptr)) return 1;
    CTavra_DetectorState* state = GetSubDevice()->GetTavraState();
    if (IsSkipped(master)) {
        // The first channel speaks for the instrument; the others' states follow the record it keeps, so that
        // they too report ready and the instrument's error. No command, no report: the first channel does that.
        if (state) {
            const BYTE deviceState =
                device->WithAllData([](const TAVRA_ALL_DATA& all) { return all.StatusHeader[TAVRA_SH_STATE]; });
            state->SetDeviceStatus(deviceState, device->GetActiveErrors().HighestSetBit(),
                                   device->GetActiveWarnings().HighestSetBit());
            state->SetReady(IsStateReady(deviceState));
        }
        return 2;
    }
    if (IsDemoMode()) {
        if (!KVO_ASSERT(state != nullptr)) return 1;
        return PollDemo(device, state);
    }

    CTavraProtocol protocol(device);
    const double now = GetHiResTimeMs();
    struct {
        double lastStatus;
        BYTE subChannels;
        bool statusCurrent;
    } seen{};
    device->WithAllData([&](TAVRA_ALL_DATA& all) {
        const double elapsed = now - all.LastRateTime;
        if (elapsed >= kRatePeriodMs) {
            // Unsigned differences: a counter that wrapped still counts right.
            const DWORD status = all.StatusFrameCount - all.PrevStatusFrameCount;
            const DWORD channels = all.ChannelFrameCount - all.PrevChannelFrameCount;
            const DWORD spectra = all.SpectrumFrameCount - all.PrevSpectrumFrameCount;
            all.StatusFrameRate = status * 1000.0 / elapsed;
            all.ChannelFrameRate = channels * 1000.0 / elapsed;
            all.SpectrumFrameRate = spectra * 1000.0 / elapsed;
            all.PrevStatusFrameCount = all.StatusFrameCount;
            all.PrevChannelFrameCount = all.ChannelFrameCount;
            all.PrevSpectrumFrameCount = all.SpectrumFrameCount;
            all.LastRateTime = now;
        }
        // The status stream's silence counts while this poll watches it.
        // After a pause of the poll (its thread ran a connection sequence;
        // a reconnection's sequence holds the frames back while it restores
        // the instrument) it counts from this poll on: frames held back are
        // no silence of the instrument, and asking for its status again
        // would switch its data streams off once more.
        if (all.LastPollTime > 0 && now - all.LastPollTime > kResubscribeMs) all.WatchStart = now;
        all.LastPollTime = now;
        seen.lastStatus = std::max(all.LastStatusTime, all.WatchStart);
        seen.subChannels = all.StatusHeader[TAVRA_SH_SUB_CHANNELS];
        seen.statusCurrent = all.StatusFrameCount != all.StatusCountAtSubscription;
    });

    if (now - seen.lastStatus > kResubscribeMs) {
        protocol.Subscribe(1, 0, 0);
    } else if (seen.subChannels == 0 && seen.statusCurrent) {
        // Only a status sent after the last subscription shows the data
        // streams off: on a slow link those sent before it arrive for as
        // long as a reply takes, and each would ask for them again.
        protocol.ResumeDataStreams();
    }
    if (now - seen.lastStatus > kStatusTimeoutMs) return 1;

    // The first status page 0 after a reconnection showed the instrument's
    // seconds counted from another power-on: the run goes again.
    if (device->WithAllData([](TAVRA_ALL_DATA& all) { return std::exchange(all.RestartSeen, BYTE{0}); }))
        GetSubDevice()->NoteRestartSeen();

    // A failed autozero is not asked again: the run has started meanwhile.
    const BYTE autozero = device->WithAllData([](TAVRA_ALL_DATA& all) {
        const BYTE pending = all.AutozeroPending;
        all.AutozeroPending = 0;
        return pending;
    });
    // One that never reached the instrument is told as the run's loss.
    if (autozero && !protocol.StartAutozero()) GetSubDevice()->RunStartStepFailed(L"autozero");

    const bool keepAlive =
        device->WithAllData([&](const TAVRA_ALL_DATA& all) { return now - all.LastKeepAliveTime > kKeepAliveMs; });
    if (keepAlive) {
        protocol.SendKeepAlive();
        device->WithAllData([&](TAVRA_ALL_DATA& all) { all.LastKeepAliveTime = now; });
        StoreLampTimes(device);
    }

    const int previousError = device->GetActiveErrors().HighestSetBit();
    CBitMask64 errors, warnings;
    const BYTE deviceState = device->WithAllData([&](const TAVRA_ALL_DATA& all) {
        errors.FromBytes(&all.StatusHeader[TAVRA_SH_ERRORS], 8);
        warnings.FromBytes(&all.StatusHeader[TAVRA_SH_WARNINGS], 8);
        return all.StatusHeader[TAVRA_SH_STATE];
    });
    device->SetActiveErrors(errors);
    device->SetActiveWarnings(warnings);
    const int error = errors.HighestSetBit();
    const int warning = warnings.HighestSetBit();
    if (!KVO_ASSERT(state != nullptr)) return 2;
    state->SetDeviceStatus(deviceState, error, warning);
    state->SetReady(IsStateReady(deviceState));
    // Each error once when it appears; one that stays is not repeated.
    if (error != previousError && error >= 0) {
        const CString text = GetErrorText(error, true);
        CDeviceProtocol::ReportDeviceError(this, static_cast<int>(state->GetErrorSeverity(error)), error, 0, L"%s",
                                           text.GetString());
    }
    return 2;
}
