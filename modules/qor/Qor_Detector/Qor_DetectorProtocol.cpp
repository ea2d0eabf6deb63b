#include "Qor_DetectorProtocol.h"

#include "CtrlApp.h"
#include "Device.h"
#include "HiResTimer.h"
#include "QorDeviceRecord.h"
#include "QorProtocol.h"
#include "QorTexts.h"
#include "Qor_DetectorState.h"
#include "SubDevice.h"
#include "kvobase.h"
#include "qor_stream.h"

namespace {
// Every caller weighs the bits at level 0: "Leakage!" stays a warning.
constexpr int kErrorLevel = 0;
}  // namespace

CQor_DetectorProtocol::CQor_DetectorProtocol(CSubDevice* subDevice) : CDetectorProtocol(subDevice) {}
CQor_DetectorProtocol::~CQor_DetectorProtocol() = default;

CQorDeviceRecord* CQor_DetectorProtocol::GetRecord() const {
    CSubDevice* sub = GetSubDevice();
    auto* site = sub ? dynamic_cast<IQorDeviceSite*>(sub->m_pDevice) : nullptr;
    return site ? &site->GetQorRecord() : nullptr;
}

CQor_DetectorState* CQor_DetectorProtocol::GetState() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CQor_DetectorState*>(sub->GetState()) : nullptr;
}

bool CQor_DetectorProtocol::IsActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsActive();
}

bool CQor_DetectorProtocol::IsSkipped(bool master) const {
    CSubDevice* sub = GetSubDevice();
    return !master && sub && sub->m_pDevice && sub->m_pDevice->IsIndivisible();
}

bool CQor_DetectorProtocol::Placeholder(bool useMasterFlag, bool master) {
    if (!IsActive()) return false;
    const bool speaksForDevice = useMasterFlag ? master : GetSubDevice()->IsMasterSubDevice();
    if (IsSkipped(speaksForDevice)) return true;
    if (IsDemoMode()) return true;
    SendAndWait(0, kPlaceholderTimeoutMs, 0);
    return false;
}

bool CQor_DetectorProtocol::QueryReady(bool master) { return Placeholder(true, master); }

long CQor_DetectorProtocol::PollStatus(bool master, int) {
    if (!IsActive()) return 1;
    if (IsSkipped(master)) return 2;
    CQorDeviceRecord* record = GetRecord();
    if (!KVO_ASSERT(record != nullptr)) return 1;
    CQor_DetectorState* state = GetState();
    if (!KVO_ASSERT(state != nullptr)) return 1;
    if (IsDemoMode()) {
        const int deviceState = record->m_nState.load();
        state->SetReady(IsMeasuringState(deviceState));
        state->SetStatus(deviceState, -1, record->m_bSeries18.load());
        return 2;
    }
    CQorProtocol commands(GetSubDevice()->m_pDevice);
    return Poll(commands, GetSubDevice()->m_pDevice, *record, *state, GetHiResTimeMs());
}

long CQor_DetectorProtocol::Poll(CQorProtocol& commands, CDevice* device, CQorDeviceRecord& record,
                                 CQor_DetectorState& state, double now) {
    // The line rate, from what the stream wrote since the last measurement.
    const double elapsed = now - record.m_dLastRateTime.load();
    if (elapsed >= kRatePeriodMs) {
        const int written = record.m_Stream.GetWrittenCount();
        const unsigned lines = static_cast<unsigned>(written) - static_cast<unsigned>(record.m_nCountAtLastRate.load());
        record.m_dLineRate = lines * 1000.0 / elapsed;
        record.m_nCountAtLastRate = written;
        record.m_dLastRateTime = now;
    }

    const bool series18 = record.m_bSeries18.load();
    const bool spectra = record.m_bPdaEnabled.load();
    int deviceState = record.m_nState.load();
    CBitMask64 errors;
    if (spectra && now - record.m_dLastLineTime.load() < kStreamStatusMs && IsStreamingState(deviceState)) {
        // The spectrum lines carry the status: no command in between them,
        // but now and then the instrument is told the host is still there.
        errors = record.m_Stream.GetErrorMask();
        if (record.m_nPollCounter++ % 10 == 0 && series18) commands.SendHC();
    } else {
        if (!commands.ReadStatus(&deviceState, &errors)) return 1;
        record.m_nState = deviceState;
        record.m_Stream.NoteStatus(now, deviceState, errors);
    }

    const int errorNumber = errors.HighestSetBit();
    const long previous = state.GetErrorNumber();
    const bool ready =
        IsMeasuringState(deviceState) && (errorNumber < 0 || !CountsAsError(errorNumber, series18, kErrorLevel));
    state.SetReady(ready);
    state.SetStatus(deviceState, errorNumber, series18);

    if (deviceState == QOR_STATE_MEASURING || deviceState == QOR_STATE_CONT_SCAN) {
        const double silence = now - record.m_dLastLineTime.load();
        if (record.m_bStreaming.load() && silence > kStallMs) {
            // Lines came since the stream was last switched on, then none:
            // what the detector measured meanwhile is lost, and said so.
            const int lines = record.m_Stream.GetLineCount();
            if (lines != record.m_nLinesAtStreamStart.load() && device) {
                CString text;
                text.Format(LoadQorString(IDS_QOR_LOSS_STALL), silence / 1000.0);
                device->ReportDeviceError(QOR_SEVERITY_WARNING, IDS_QOR_LOSS_STALL, text);
            }
            record.m_nLinesAtStreamStart = lines;
            commands.SetStream(true, spectra);
        } else {
            const int retry = record.m_nAutozeroRetry.load();
            if (retry > 1)
                record.m_nAutozeroRetry = retry - 1;
            else if (retry == 1 && commands.Autozero())
                record.m_nAutozeroRetry = 0;
        }
    }

    if (errorNumber >= 0 && errorNumber != previous && device) {
        const long code = series18 ? errorNumber : errorNumber + 1;
        device->ReportDeviceError(GetErrorSeverity(errorNumber, series18, kErrorLevel), code,
                                  GetErrorText(errorNumber, series18));
    }
    return 2;
}
