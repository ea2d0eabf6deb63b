#include "OrvexDAD_DetectorProtocol.h"

#include <cmath>

#include "CtrlApp.h"
#include "DADDetectorState.h"
#include "DADTexts.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADDevice.h"
#include "OrvexDADProtocol.h"
#include "OrvexDADROConfig.h"
#include "OrvexDAD_Detector.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "afxmt.h"
#include "kvobase.h"
#include "kvo/sdk/device_link.h"
#include "orvexdad_device.h"
#include "afxwin.h"

namespace {

// Restarts of a silent stream in a row, without a line between, before the
// station is told that the stream brings nothing.
constexpr unsigned kSilentRestartsTold = 3;
// Severity of a warning in the station's error events.
constexpr long kSeverityWarning = 5;

}  // namespace

COrvexDAD_DetectorProtocol::COrvexDAD_DetectorProtocol(CSubDevice* subDevice) : CDetectorProtocol(subDevice) {}
COrvexDAD_DetectorProtocol::~COrvexDAD_DetectorProtocol() = default;

COrvexDAD_Detector* COrvexDAD_DetectorProtocol::GetDetector() const {
    auto* detector = dynamic_cast<COrvexDAD_Detector*>(GetSubDevice());
    KVO_ASSERT(detector != nullptr);
    return detector;
}

COrvexDADDevice* COrvexDAD_DetectorProtocol::GetOrvexDADDevice() const {
    return OrvexDADDeviceOf(GetSubDevice());
}

CDADDetectorState* COrvexDAD_DetectorProtocol::GetDADState() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CDADDetectorState*>(sub->GetState()) : nullptr;
}

bool COrvexDAD_DetectorProtocol::IsBusy() const { return IsOrvexDADBusy(GetSubDevice()); }

bool COrvexDAD_DetectorProtocol::IsActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsEnabled();
}

COrvexDADCommonDetectorMethod* COrvexDAD_DetectorProtocol::GetCommon(CBasePoolMethod* method, const char* pool,
                                                                     const char* common,
                                                                     const char* specific) const {
    if (!method) {
        KvoAssertFailed(__FILE__, __LINE__, pool);
        return nullptr;
    }
    auto* part = dynamic_cast<COrvexDADCommonDetectorMethod*>(method->GetCommon());
    if (!part) {
        KvoAssertFailed(__FILE__, __LINE__, common);
        return nullptr;
    }
    if (!method->GetSpecific()) {
        KvoAssertFailed(__FILE__, __LINE__, specific);
        return nullptr;
    }
    return part;
}

bool COrvexDAD_DetectorProtocol::RefreshIdentification(bool) {
    if (!IsActive()) return false;
    if (IsBusy() || IsDemoMode()) return true;
    COrvexDADDevice* device = GetOrvexDADDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    COrvexDADProtocol commands(device);
    // Read once per connection: the connection's own Connect of this
    // sequence identified the instrument (its model checked, its lamp hours
    // stored), and each channel reading it again cost the stream its five
    // exchanges per channel at every reconnection.
    const std::uint64_t sequence = kvo::sdk::runningConnectionSequence(device);
    if (sequence != 0 && device->GetIdentifiedInSequence() == sequence) {
        if (device->GetOrvexDADStream().IsStreamEnabled()) commands.SetStreaming(true);
        return true;
    }
    int model = 0;
    CString lampHours;
    if (commands.ReadIdentification(nullptr, &model, nullptr, nullptr, &lampHours) &&
        model == device->GetConfiguredModel()) {
        if (device->GetOrvexDADStream().IsStreamEnabled()) commands.SetStreaming(true);
        CSingleLock lock(device->GetLock(), TRUE);
        if (COrvexDADROConfig* ro = device->GetROConfig()) ro->SetLampHours(lampHours);
        return true;
    }
    if (CSubDevice* sub = GetSubDevice())
        if (IState* state = sub->GetState()) state->SetState(0);
    CSingleLock lock(device->GetLock(), TRUE);
    if (COrvexDADROConfig* ro = device->GetROConfig()) ro->SetDefault();
    return false;
}

bool COrvexDAD_DetectorProtocol::PrepareRun(bool, CBasePoolMethod* method) {
    if (IsBusy()) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr)) return false;
    COrvexDADCommonDetectorMethod* common = GetCommon(method, "pAMethod", "pC", "pS");
    if (!common) return false;
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    // A new run: what the last one's polls saw of the lamp is not this one's.
    if (COrvexDADDevice* device = GetOrvexDADDevice()) device->GetLampRecord()->inRun = -1;
    if (common->m_nAutozero) {
        COrvexDADProtocol commands(GetSubDevice()->GetDevice());
        commands.Autozero();
    }
    return true;
}

bool COrvexDAD_DetectorProtocol::ReadMethodFromInstrument(bool, CBasePoolMethod* method) {
    if (IsBusy()) return true;
    COrvexDADCommonDetectorMethod* common = GetCommon(method, "pAMethod", "pCommon", "pSpecific");
    if (!common) return false;
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    COrvexDADDevice* device = GetOrvexDADDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    const int mode = device->GetRateMode();
    common->m_dRate = s_dOrvexDAD_DetectorRates[mode >= 0 && mode < kOrvexDADRateCount ? mode : 0];
    common->m_nTimeConstant = device->GetTimeConstant();
    const long channels =
        std::min<long>(device->ChannelCount(ORVEXDAD_CLSID_DETECTOR), COrvexDADCommonDetectorMethod::CHANNELS);
    for (long i = 0; i < channels; ++i)
        if (auto* detector = dynamic_cast<COrvexDAD_Detector*>(device->GetSubDevice(i, ORVEXDAD_CLSID_DETECTOR)))
            common->m_nWavelength[i] = detector->GetWavelength();
    return true;
}

bool COrvexDAD_DetectorProtocol::WriteMethodToInstrument(bool, CBasePoolMethod* method) {
    if (IsBusy()) return true;
    COrvexDADCommonDetectorMethod* common = GetCommon(method, "pAMethod", "pCommon", "pSpecific");
    if (!common) return false;
    if (!IsActive()) return false;
    COrvexDADDevice* device = GetOrvexDADDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    COrvexDADProtocol commands(device);
    const long channels =
        std::min<long>(device->ChannelCount(ORVEXDAD_CLSID_DETECTOR), COrvexDADCommonDetectorMethod::CHANNELS);
    auto channel = [&](long i) {
        return dynamic_cast<COrvexDAD_Detector*>(device->GetSubDevice(i, ORVEXDAD_CLSID_DETECTOR));
    };
    if (IsDemoMode()) {
        if (common->m_nLampState != COrvexDADCommonDetectorMethod::LAMP_KEEP)
            commands.SetLamp(common->m_nLampState == COrvexDADCommonDetectorMethod::LAMP_ON);
        device->SetTimeConstant(static_cast<int>(common->m_nTimeConstant));
        for (long i = 0; i < channels; ++i)
            if (COrvexDAD_Detector* detector = channel(i)) detector->SetWavelength(common->m_nWavelength[i]);
        return true;
    }
    // A rate without a table entry would leave the thinning at whatever the
    // last method set, and the channels' time axis would not match what is
    // recorded: the method is refused before anything changes.
    double rate = common->m_dRate;
    long rateMode = 0;
    if (!FindOrvexDADRate(rate, rateMode)) return false;
    // The spectra this method records need the whole scan window: a setting
    // of it that got no answer goes again, and the method is not in while it
    // is missing. One the detector refused was told and stays out; the
    // method goes without it.
    const bool window =
        !device->GetOrvexDADStream().IsScanWindowPending() || commands.SetScanWindowOrTell();
    device->SetRateMode(static_cast<int>(rateMode));
    if (!device->SetTimeConstant(static_cast<int>(common->m_nTimeConstant))) return false;
    for (long i = 0; i < channels; ++i) {
        COrvexDAD_Detector* detector = channel(i);
        if (!detector || !detector->SetWavelength(common->m_nWavelength[i])) return false;
    }
    // In a run the method goes again only to a detector that lost it: a
    // method that keeps the lamp gives the lamp the run had (a restarted
    // detector shows its power-on lamp, not the run's).
    const bool running = GetSubDevice()->IsAnalysisRunning();
    const int runLamp = running ? device->GetLampRecord()->OfRun() : -1;
    long lamp = common->m_nLampState;
    if (lamp == COrvexDADCommonDetectorMethod::LAMP_KEEP && runLamp >= 0)
        lamp = runLamp ? COrvexDADCommonDetectorMethod::LAMP_ON : COrvexDADCommonDetectorMethod::LAMP_OFF;
    if (lamp == COrvexDADCommonDetectorMethod::LAMP_KEEP) return window;
    int deviceState = 0;
    if (running) {
        // What the run's polls last saw is not what a restarted detector
        // shows: its status is read, with the stream off for a clean reply
        // (a line of the stream takes longer than the reply's time-out).
        DWORD errors = 0;
        commands.SetStreaming(false);
        if (!commands.ReadStatus(&deviceState, &errors)) return false;
    } else if (CDADDetectorState* state = GetDADState()) {
        deviceState = static_cast<int>(state->GetDeviceState());
    }
    const bool wantOn = lamp == COrvexDADCommonDetectorMethod::LAMP_ON;
    if ((wantOn && deviceState > 0) || (!wantOn && deviceState <= 0)) {
        device->GetLampRecord()->asked = wantOn ? 1 : 0;
        // The stream stopped for the status goes on.
        if (running && deviceState > 0 && device->GetOrvexDADStream().IsStreamEnabled()) commands.SetStreaming(true);
        return window;
    }
    // The lamp command needs a clean reply: a measuring instrument streams.
    if (deviceState == kStateMeasuring) commands.SetStreaming(false);
    if (commands.SetLamp(wantOn)) return window;
    // Told at the reconnection, not at each retry after it: the run has no
    // light until the lamp is lit.
    if (wantOn && runLamp == 1 && kvo::sdk::runningConnectionSequence(device) != 0) {
        CString text;
        text.LoadString(AfxGetInstanceHandle(), IDS_ORVEXDAD_LAMP_NOT_LIT_AGAIN);
        device->ReportDeviceError(kSeverityWarning, IDS_ORVEXDAD_LAMP_NOT_LIT_AGAIN, text);
    }
    return false;
}

void COrvexDAD_DetectorProtocol::SetStatus(int deviceState, DWORD errors, bool ready) {
    CDADDetectorState* state = GetDADState();
    if (!state) return;
    state->SetDeviceState(deviceState);
    state->SetErrorBits(errors);
    state->SetReady(ready);
}

long COrvexDAD_DetectorProtocol::PollStatus(bool, int) {
    if (!IsActive()) return 1;
    if (IsBusy()) return 2;
    COrvexDADDevice* device = GetOrvexDADDevice();
    if (!KVO_ASSERT(device != nullptr)) return 1;
    COrvexDADStream& stream = device->GetOrvexDADStream();
    if (IsDemoMode()) {
        const int state = stream.GetState();
        SetStatus(state, 0, state == kStateMeasuring);
        return 2;
    }
    // Channels B to D mirror channel A's poll of this round: a poll of their
    // own would find the stream mark taken and switch a running stream off.
    CSubDevice* sub = GetSubDevice();
    if (sub && sub->GetChannelNo() > 0) {
        CSubDevice* channelA = device->GetSubDevice(0, ORVEXDAD_CLSID_DETECTOR);
        auto* first = channelA ? dynamic_cast<CDADDetectorState*>(channelA->GetState()) : nullptr;
        if (!first) return 1;
        SetStatus(static_cast<int>(first->GetDeviceState()), first->GetErrorNumber(), first->IsReady());
        return 2;
    }
    // A spectral setting the detector did not answer goes again; one it
    // refused was told and waits for the next connection or method.
    if (stream.IsScanWindowPending()) COrvexDADProtocol(device).RetryScanWindow();
    int state = 0;
    DWORD errors = 0;
    // A poll that comes soon after the one before (the poll thread catching
    // up after a delay) may find no line between two of them: the stream is
    // silent only once the stream clock would count the pause as a silence.
    const bool fresh = stream.GetFreshPackets() != 0;
    if (fresh) stream.SetFreshPackets(stream.GetFreshPackets() - 1);
    if (fresh || !device->IsStreamSilent()) {
        stream.Modify([&](CStreamScan& scan) {
            state = scan.m_nState;
            errors = scan.m_dwErrors;
        });
    } else {
        COrvexDADProtocol commands(device);
        commands.SetStreaming(false);
        if (!commands.ReadStatus(&state, &errors)) return 1;
        stream.Modify([&](CStreamScan& scan) {
            scan.m_nState = state;
            scan.m_dwErrors = errors;
        });
        // How long the stream had been quiet since it was last switched on.
        const double quietMs = device->StreamNowMs() - stream.GetQuietSinceMs();
        if (stream.IsStreamEnabled() && state == kStateStreamOff && commands.SetStreaming(true) &&
            stream.NoteSilentRestart() == kSilentRestartsTold) {
            // A stream slower than a silence is switched off again before
            // its first line, time after time: the run would get nothing
            // and never hear why.
            CString format, text;
            format.LoadString(AfxGetInstanceHandle(), IDS_ORVEXDAD_STREAM_RESTARTED);
            text.Format(format, kSilentRestartsTold, static_cast<unsigned>(std::lround(quietMs)));
            device->ReportDeviceError(kSeverityWarning, IDS_ORVEXDAD_STREAM_RESTARTED, text);
        }
    }
    ReportRaisedErrors(errors);
    SetStatus(state, errors, state == kStateMeasuring && (errors & kNotReadyMask) == 0);
    // The lamp the run has, while the detector holds the run (a restarted
    // one owing its restore shows its power-on lamp).
    if (sub && sub->IsAnalysisRunning() && !sub->IsRestoreOwed()) device->GetLampRecord()->inRun = state > 0 ? 1 : 0;
    return 2;
}

// The station learns of an instrument error only from an event: each error
// bit the instrument raises is reported once, with its text, when it
// appears (channel A's poll holds the device's word; B to D only mirror it).
void COrvexDAD_DetectorProtocol::ReportRaisedErrors(DWORD errors) {
    if (CDADDetectorState* state = GetDADState()) ReportRaisedDADErrors(*state, errors, this);
}

template <class Read>
bool COrvexDAD_DetectorProtocol::WithStreamOff(Read&& read) {
    if (!IsActive()) return false;
    if (IsBusy() || IsDemoMode()) return true;
    COrvexDADProtocol commands(GetSubDevice()->GetDevice());
    commands.SetStreaming(false);
    const bool ok = read(commands);
    commands.SetStreaming(true);
    return ok;
}

bool COrvexDAD_DetectorProtocol::ReadDeviceReport(CString* text) {
    return WithStreamOff([&](COrvexDADProtocol& commands) { return commands.ReadDeviceReport(text); });
}

bool COrvexDAD_DetectorProtocol::ReadScan(int kind, CScanData* scan) {
    return WithStreamOff([&](COrvexDADProtocol& commands) { return commands.ReadScan(kind, scan); });
}
