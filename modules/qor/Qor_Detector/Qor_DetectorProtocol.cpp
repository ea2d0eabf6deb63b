#include "Qor_DetectorProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "CtrlApp.h"
#include "Device.h"
#include "HiResTimer.h"
#include "QorClassIds.h"
#include "QorDeviceRecord.h"
#include "QorPipeProtocol.h"
#include "QorProtocol.h"
#include "QorTexts.h"
#include "Qor_DetectorState.h"
#include "Qor_PDADetectorProtocol.h"
#include "SubDevice.h"
#include "QorCommonDetectorMethod.h"
#include "QorModel.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorTimeConstants.h"
#include "afxmt.h"
#include "kvobase.h"
#include "qor_stream.h"
#include "kvo/sdk/device_link.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Older instruments answer no command while they stream: a method transfer
// stops the stream and says whether it ran, so that only a running stream is
// switched on again (a closed one stays closed).
bool PauseStream(CQorProtocol& commands, CQorDeviceRecord& record, bool spectra) {
    if (record.m_bSeries18.load()) return false;
    const bool wasStreaming = record.m_bStreaming.exchange(false);
    commands.SetStream(false, spectra);
    return wasStreaming;
}

// The lamp as a status state shows it: dark while idle or in its self test.
bool IsLampDark(int state) { return state == QOR_STATE_IDLE || state == QOR_STATE_SELF_TEST; }

// A series-18 instrument streams on through the transfer. An older one's
// stream is switched on again only when it ran, and the stall watch counts
// lines from this restart: the silence of the transfer itself is no loss.
void ResumeStream(CQorProtocol& commands, CQorDeviceRecord& record, bool spectra, bool restart) {
    if (record.m_bSeries18.load()) {
        record.m_bStreaming = true;
        return;
    }
    if (!restart) return;
    record.m_nLinesAtStreamStart = record.m_Stream.GetLineCount();
    commands.SetStream(true, spectra);
    record.m_bStreaming = true;
}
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
    // An empty request: the format clears whatever the last one left.
    CQorFormat format(this);
    SendAndWait(0, kPlaceholderTimeoutMs, 0);
    return false;
}

bool CQor_DetectorProtocol::TestFormat(int) {
    CQorFormat format(this);
    return true;
}

bool CQor_DetectorProtocol::QueryReady(bool master) { return Placeholder(true, master); }

bool CQor_DetectorProtocol::GetParts(CBasePoolMethod* method, Parts& parts) const {
    if (!KVO_ASSERT(method != nullptr)) return false;
    parts.common = dynamic_cast<CQorCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT(parts.common != nullptr)) return false;
    CDevice* device = GetSubDevice() ? GetSubDevice()->m_pDevice : nullptr;
    parts.ro = device ? dynamic_cast<CQorROConfig*>(device->GetROConfig()) : nullptr;
    if (!KVO_ASSERT(parts.ro != nullptr)) return false;
    parts.rw = dynamic_cast<CQorRWConfig*>(device->GetRWConfig());
    if (!KVO_ASSERT(parts.rw != nullptr)) return false;
    parts.record = GetRecord();
    return KVO_ASSERT(parts.record != nullptr);
}

bool CQor_DetectorProtocol::RefreshIdentification(bool) {
    CSubDevice* sub = GetSubDevice();
    if (!IsActive() || !sub->IsMasterSubDevice()) return false;
    if (IsDemoMode()) return true;
    CDevice* device = sub->m_pDevice;
    CQorDeviceRecord* record = GetRecord();
    if (!KVO_ASSERT(device != nullptr && record != nullptr)) return false;
    auto* rw = dynamic_cast<CQorRWConfig*>(device->GetRWConfig());
    auto* ro = dynamic_cast<CQorROConfig*>(device->GetROConfig());
    if (!KVO_ASSERT(rw != nullptr && ro != nullptr)) return false;
    // A busy instrument streaming spectra is not interrupted.
    if (record->m_bPdaEnabled.load() && IsBusyState(record->m_nState.load())) return true;
    CQorProtocol commands(device);
    CString devName, model;
    // Read once per connection: the connection's own Connect of this
    // sequence read the names and the lamp hours (on a slow link each
    // reading again kept the stream away for its exchanges).
    const std::uint64_t sequence = kvo::sdk::runningConnectionSequence(device);
    const bool read = sequence != 0 && record->m_nIdentifiedInSequence.load() == sequence;
    if (read) {
        CSingleLock lock(device->GetLock(), TRUE);
        devName = ro->GetDevName();
        model = ro->GetModel();
    }
    if ((!read && !commands.ReadIdentification(&devName, &model, nullptr, nullptr, nullptr, nullptr, nullptr)) ||
        GetModelChannelCount(devName, model) < rw->m_nAvailChannels) {
        if (IState* state = sub->GetState()) state->SetState(0);
        return false;
    }
    double hours = 0.0;
    if (!read && commands.ReadLampHours(&hours, nullptr)) {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetLampHours(hours);
    }
    return true;
}

bool CQor_DetectorProtocol::PrepareRun(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr) || !KVO_ASSERT(method != nullptr)) return false;
    auto* common = dynamic_cast<CQorCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT(common != nullptr)) return false;
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    CQorDeviceRecord* record = GetRecord();
    // A new run: what the last one's polls saw of the lamp is not this one's.
    if (record) {
        record->m_nLampInRun = -1;
        record->m_bStartAutozeroUnanswered = false;
    }
    if (common->m_bStartAutozero) {
        CDevice* device = GetSubDevice()->m_pDevice;
        CQorProtocol commands(device);
        const std::uint64_t failuresBefore = kvo::sdk::lastFailedExchange(device->GetDevNo()).serial;
        if (commands.Autozero()) return true;
        using Kind = kvo::sdk::FailedExchange::Kind;
        const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(device->GetDevNo());
        if (failure.serial > failuresBefore && (failure.kind == Kind::NoReply || failure.kind == Kind::LinkLost)) {
            // The request may have reached the detector and only its answer
            // got lost: it may have zeroed. Neither told as refused nor tried
            // again in the run (a second zero would step the baseline under
            // an early peak); the run is told it cannot know, once it goes.
            if (record) record->m_bStartAutozeroUnanswered = true;
        } else {
            // A refusal starts the run unzeroed, and says so. It is not
            // tried again once the run goes: a zero then would step the
            // baseline under an early peak.
            device->ReportDeviceError(QOR_SEVERITY_WARNING, IDS_QOR_AUTOZERO_FAILED,
                                      LoadQorString(IDS_QOR_AUTOZERO_FAILED));
        }
    }
    return true;
}

bool CQor_DetectorProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    Parts parts;
    if (!GetParts(method, parts)) return false;
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    CQorProtocol commands(GetSubDevice()->m_pDevice);
    return ReadMethod(commands, *parts.record, parts.record->m_bPdaEnabled.load(), *parts.common);
}

bool CQor_DetectorProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    Parts parts;
    if (!GetParts(method, parts)) return false;
    if (!IsActive()) return false;
    CQorProtocol commands(GetSubDevice()->m_pDevice);
    if (IsDemoMode()) {
        CQorCommonDetectorMethod& m = *parts.common;
        if (m.m_nLampState != CQorCommonDetectorMethod::LAMP_KEEP)
            commands.SetLamp(m.m_nLampState == CQorCommonDetectorMethod::LAMP_ON);
        parts.record->m_Stream.SetSampleRate(m.m_nSampleRate);
        int nm[QOR_CHANNELS];
        const QorStreamSettings settings = parts.record->m_Stream.GetSettings();
        for (int i = 0; i < QOR_CHANNELS; ++i)
            nm[i] = i < parts.record->m_nChannelCount.load() ? m.m_nWavelength[i] : settings.Wavelength[i];
        parts.record->m_Stream.SetWavelengths(nm);
        return true;
    }
    // In a run the method goes again only to a detector that lost it: the
    // lamp the run had goes with it.
    CSubDevice* sub = GetSubDevice();
    const int runLamp = sub->IsAnalysisRunning() ? parts.record->LampOfRun() : -1;
    bool lampNotLit = false;
    const bool sent = SendMethod(commands, *parts.record, *parts.ro, parts.record->m_bPdaEnabled.load(), *parts.common,
                                 runLamp, &lampNotLit);
    // Told at the reconnection, not at each retry after it: the run has no
    // light until the lamp is lit.
    if (lampNotLit && runLamp == 1 && kvo::sdk::runningConnectionSequence(sub->m_pDevice) != 0)
        sub->m_pDevice->ReportDeviceError(QOR_SEVERITY_WARNING, IDS_QOR_LAMP_NOT_LIT_AGAIN,
                                          LoadQorString(IDS_QOR_LAMP_NOT_LIT_AGAIN));
    return sent;
}

bool CQor_DetectorProtocol::SameThresholdWord(double readMAU, double methodMAU) {
    // The words as the wire carries them (hundredths of a mAU): the one the
    // write sent, and the one read back, which the instrument may give one
    // step off as it stores the threshold in a resolution of its own.
    const long sent = static_cast<long>(methodMAU * 100.0 + 0.5);
    const long read = std::lround(readMAU * 100.0);
    return std::labs(read - sent) <= 1;
}

bool CQor_DetectorProtocol::ReadSameSeries18Settings(CQorProtocol& commands, const CQorCommonDetectorMethod& m,
                                                     bool* same) {
    int beep = 0, negative = 0, leak = 0, chanSel = 0, brightness = 0, keyLock = 0;
    int in1 = 0, in2 = 0, out1 = 0, out2 = 0, thresholdA = 0, thresholdB = 0;
    AnalogOutputSettings ratios, offsets;
    if (!commands.ReadBeepMask(&beep) || !commands.ReadNegativeRange(&negative) || !commands.ReadLeakMode(&leak) ||
        !commands.ReadDisplay(&chanSel, &brightness) || !commands.ReadRemoteKeyLock(&keyLock) ||
        !commands.ReadAnalogRatios(&ratios) || !commands.ReadAnalogOffsets(&offsets) ||
        !commands.ReadDigitalConfig(&in1, &in2, &out1, &out2) || !commands.ReadOutputThresholds(&thresholdA, &thresholdB))
        return false;
    // What the readers give for the words SendMethod writes: the beep mask
    // as its low byte, the display's brightness counted from 1 on the wire,
    // the digital functions as one hex digit each.
    const int brightnessWord = static_cast<int>(m.m_nBrightness) + 1;
    bool equal = beep == (m.m_nBeepMask & 0xFF) && negative == m.m_nNegativeRange && leak == m.m_nLeakMode &&
                 chanSel == m.m_nChanSel && brightness == (brightnessWord > 0 ? brightnessWord - 1 : brightnessWord) &&
                 keyLock == m.m_nRemoteKeyLock && in1 == (m.m_nDInCfg[0] & 15) && in2 == (m.m_nDInCfg[1] & 15) &&
                 out1 == (m.m_nDOutCfg[0] & 15) && out2 == (m.m_nDOutCfg[1] & 15) &&
                 thresholdA == m.m_nDOThresh[0] && thresholdB == m.m_nDOThresh[1];
    for (int i = 0; i < 4; ++i)
        equal = equal && ratios.outputs[i].ratio == m.m_nARatio[i] && offsets.outputs[i].offset == m.m_nAOffset[i];
    *same = equal;
    return true;
}

long CQor_DetectorProtocol::CheckRestart() {
    CSubDevice* sub = GetSubDevice();
    CDevice* device = sub ? sub->m_pDevice : nullptr;
    CQorDeviceRecord* record = GetRecord();
    if (!device || !record) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    if (IsDemoMode()) return CSubDevice::INSTRUMENT_KEPT_STATE;
    // The detector keeps no count of its own time to tell a power-on by:
    // outside a run its settings and lamp are the operator's to change at
    // its keys, and a difference is no sign of a restart. It cannot tell,
    // and nothing is sent.
    if (!sub->GetInstrumentChannel()->IsAnalysisRunning()) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const auto* m = sub->GetInstrumentCommon<CQorCommonDetectorMethod>();
    if (!m) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    CQorProtocol commands(device);
    int rate = 0, timeConstant = 0, bandwidth = 0;
    if (!commands.ReadSampleRate(&rate) || !commands.ReadTimeConstant(&timeConstant) ||
        !commands.ReadBandWidth(&bandwidth))
        return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    bool same = rate == m->m_nSampleRate && timeConstant == m->m_nTimeConstIdx && bandwidth == m->m_nBandWidth;
    // Wavelengths the instrument fixes itself are the method's after every write.
    if (!record->m_bFix.load()) {
        const int n = std::min(record->m_nChannelCount.load(), int(QOR_CHANNELS));
        int nm[QOR_CHANNELS] = {};
        if (!commands.ReadWavelengths(n, nm)) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
        for (int i = 0; i < n; ++i) same = same && nm[i] == m->m_nWavelength[i];
    }
    if (record->m_bExtended.load()) {
        int function = 0;
        double mAU = 0.0;
        if (!commands.ReadDFunction(&function) || !commands.ReadDThreshold(&mAU))
            return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
        same = same && function == m->m_nDFunc && SameThresholdWord(mAU, m->m_dDThreshold);
    }
    // Every other setting the write sends a series-18 instrument: its
    // power-on analog outputs, digital functions or display would otherwise
    // pass for the run's.
    if (record->m_bSeries18.load()) {
        bool series18Same = false;
        if (!ReadSameSeries18Settings(commands, *m, &series18Same)) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
        same = same && series18Same;
    }
    bool autoLamp = false;
    int state = 0;
    CBitMask64 errors;
    if (!commands.ReadAutoLampMode(&autoLamp) || !commands.ReadStatus(&state, &errors))
        return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    same = same && autoLamp == m->m_bAutoLampMode;
    if (!same) return CSubDevice::INSTRUMENT_RESTARTED;
    // The lamp the run had: as this station last asked it (the method, or a
    // monitor switch since), else as the run's polls saw it. Without either
    // a dark lamp cannot tell: the run measures with it lit.
    const bool dark = IsLampDark(state);
    const int lamp = record->LampOfRun();
    if (lamp >= 0) return dark == (lamp == 0) ? CSubDevice::INSTRUMENT_KEPT_STATE : CSubDevice::INSTRUMENT_RESTARTED;
    return dark ? CSubDevice::INSTRUMENT_RESTART_UNKNOWN : CSubDevice::INSTRUMENT_KEPT_STATE;
}

bool CQor_DetectorProtocol::ReadMethod(CQorProtocol& commands, CQorDeviceRecord& record, bool enablePDA,
                                       CQorCommonDetectorMethod& m) {
    const bool restart = PauseStream(commands, record, enablePDA);
    bool ok = true;
    auto read = [&ok](auto&& step) {
        if (ok) ok = step();
    };
    int value = 0;
    read([&] {
        if (!commands.ReadSampleRate(&value)) return false;
        m.m_nSampleRate = value;
        m.m_dRate = value;
        record.m_Stream.SetSampleRate(value);
        return true;
    });
    auto readInt = [&](auto wrapper, LONG& field) {
        read([&] {
            int v = 0;
            if (!(commands.*wrapper)(&v)) return false;
            field = v;
            return true;
        });
    };
    read([&] {
        int index = 0;
        if (!commands.ReadTimeConstant(&index)) return false;
        m.m_nTimeConstIdx = index;
        // The stream smooths as the instrument does, as after a sent method.
        record.m_Stream.SetSmoothing(GetQorTimeConstWeight(index));
        return true;
    });
    readInt(&CQorProtocol::ReadBandWidth, m.m_nBandWidth);
    read([&] {
        bool on = false;
        if (!commands.ReadAutoLampMode(&on)) return false;
        m.m_bAutoLampMode = on;
        return true;
    });
    readInt(&CQorProtocol::ReadDFunction, m.m_nDFunc);
    read([&] {
        double mAU = 0;
        if (!commands.ReadDThreshold(&mAU)) return false;
        m.m_dDThreshold = mAU;
        // The computed D channel follows the function and threshold read.
        record.m_Stream.SetDFunction(static_cast<int>(m.m_nDFunc), mAU);
        return true;
    });
    read([&] {
        // The record's count, not the configuration the connection rewrites
        // on the poll thread.
        const int n = std::min(record.m_nChannelCount.load(), int(QOR_CHANNELS));
        int nm[QOR_CHANNELS] = {};
        if (!commands.ReadWavelengths(n, nm)) return false;
        QorStreamSettings settings = record.m_Stream.GetSettings();
        for (int i = 0; i < n; ++i) settings.Wavelength[i] = m.m_nWavelength[i] = nm[i];
        record.m_Stream.SetWavelengths(settings.Wavelength);
        return true;
    });
    if (record.m_bSeries18.load()) {
        readInt(&CQorProtocol::ReadBeepMask, m.m_nBeepMask);
        readInt(&CQorProtocol::ReadNegativeRange, m.m_nNegativeRange);
        readInt(&CQorProtocol::ReadLeakMode, m.m_nLeakMode);
        read([&] {
            int chanSel = 0, brightness = 0;
            if (!commands.ReadDisplay(&chanSel, &brightness)) return false;
            m.m_nChanSel = chanSel;
            m.m_nBrightness = brightness;
            return true;
        });
        readInt(&CQorProtocol::ReadRemoteKeyLock, m.m_nRemoteKeyLock);
        read([&] {
            AnalogOutputSettings ao;
            if (!commands.ReadAnalogRatios(&ao)) return false;
            for (int i = 0; i < 4; ++i) m.m_nARatio[i] = ao.outputs[i].ratio;
            return true;
        });
        read([&] {
            AnalogOutputSettings ao;
            if (!commands.ReadAnalogOffsets(&ao)) return false;
            for (int i = 0; i < 4; ++i) m.m_nAOffset[i] = ao.outputs[i].offset;
            return true;
        });
        read([&] {
            int in1 = 0, in2 = 0, out1 = 0, out2 = 0;
            if (!commands.ReadDigitalConfig(&in1, &in2, &out1, &out2)) return false;
            m.m_nDInCfg[0] = in1;
            m.m_nDInCfg[1] = in2;
            m.m_nDOutCfg[0] = out1;
            m.m_nDOutCfg[1] = out2;
            return true;
        });
        read([&] {
            int a = 0, b = 0;
            if (!commands.ReadOutputThresholds(&a, &b)) return false;
            m.m_nDOThresh[0] = a;
            m.m_nDOThresh[1] = b;
            return true;
        });
    }
    ResumeStream(commands, record, enablePDA, restart);
    return ok;
}

bool CQor_DetectorProtocol::SendMethod(CQorProtocol& commands, CQorDeviceRecord& record, CQorROConfig& ro,
                                       bool enablePDA, CQorCommonDetectorMethod& m, int runLamp, bool* lampNotLit) {
    const bool restart = PauseStream(commands, record, enablePDA);
    bool ok = true;
    auto chain = [&ok](auto&& step) {
        if (ok) ok = step();
    };
    chain([&] {
        if (!commands.WriteSampleRate(m.m_nSampleRate)) return false;
        record.m_Stream.SetSampleRate(m.m_nSampleRate);
        return true;
    });
    chain([&] {
        if (!commands.WriteTimeConstant(m.m_nTimeConstIdx)) return false;
        // The table guards its index: a stored index outside it smooths nothing.
        record.m_Stream.SetSmoothing(GetQorTimeConstWeight(m.m_nTimeConstIdx));
        return true;
    });
    chain([&] { return commands.WriteWavelengthWindow(250, 350); });
    chain([&] { return commands.WriteBandWidth(m.m_nBandWidth); });
    // The window goes back to the instrument's range, asked again and
    // clamped as the connection clamps it; without a usable answer, to the
    // range the connection read.
    chain([&] {
        int lower = 0, upper = 0;
        if (!commands.ReadWavelengthRange(&lower, &upper) || !CQorProtocol::ClampToMeasuredRange(lower, upper)) {
            lower = record.m_nWLMin.load();
            upper = record.m_nWLMax.load();
        }
        return commands.WriteWavelengthWindow(lower, upper);
    });
    if (record.m_bExtended.load()) {
        chain([&] { return commands.WriteAutoLampMode(m.m_bAutoLampMode); });
        chain([&] { return commands.WriteDFunction(m.m_nDFunc); });
        chain([&] {
            const int sent = static_cast<int>(m.m_dDThreshold * 100 + 0.5);
            if (!commands.WriteDThreshold(m.m_dDThreshold)) return false;
            record.m_Stream.SetDFunction(m.m_nDFunc, sent / 100.0);
            return true;
        });
    }
    chain([&] {
        const int n = std::min(record.m_nChannelCount.load(), int(QOR_CHANNELS));
        QorStreamSettings settings = record.m_Stream.GetSettings();
        int nm[QOR_CHANNELS] = {};
        if (record.m_bFix.load()) {
            // A fixed-wavelength instrument: the method takes its wavelengths.
            if (!commands.ReadWavelengths(n, nm)) return false;
            for (int i = 0; i < n; ++i) m.m_nWavelength[i] = nm[i];
        } else {
            for (int i = 0; i < n; ++i) nm[i] = m.m_nWavelength[i];
            if (!commands.WriteWavelengths(n, nm)) return false;
        }
        for (int i = 0; i < n; ++i) settings.Wavelength[i] = nm[i];
        record.m_Stream.SetWavelengths(settings.Wavelength);
        return true;
    });
    // A method that keeps the lamp, given again in a run, gives the lamp the
    // run had: a restarted detector shows its power-on lamp, not the run's.
    long lampState = m.m_nLampState;
    if (lampState == CQorCommonDetectorMethod::LAMP_KEEP && runLamp >= 0)
        lampState = runLamp ? CQorCommonDetectorMethod::LAMP_ON : CQorCommonDetectorMethod::LAMP_OFF;
    if (lampState != CQorCommonDetectorMethod::LAMP_KEEP) {
        chain([&] {
            int state = 0;
            CBitMask64 errors;
            if (!commands.ReadStatus(&state, &errors)) return false;
            const bool off = IsLampDark(state);
            if (lampState == CQorCommonDetectorMethod::LAMP_ON && off) {
                if (commands.SetLamp(true)) return true;
                if (lampNotLit) *lampNotLit = true;
                return false;
            }
            if (lampState == CQorCommonDetectorMethod::LAMP_OFF && !off) return commands.SetLamp(false);
            record.m_nLampAsked = lampState == CQorCommonDetectorMethod::LAMP_ON ? 1 : 0;
            return true;
        });
    }
    double hours = 0.0;
    if (commands.ReadLampHours(&hours, nullptr)) {
        // The connection writes the configuration on the poll thread.
        CSingleLock lock(commands.GetDevice()->GetLock(), TRUE);
        ro.SetLampHours(hours);
    }
    if (record.m_bSeries18.load()) {
        chain([&] { return commands.WriteBeepMask(m.m_nBeepMask); });
        chain([&] { return commands.WriteNegativeRange(m.m_nNegativeRange); });
        chain([&] { return commands.WriteLeakMode(m.m_nLeakMode); });
        chain([&] { return commands.WriteDisplay(m.m_nChanSel, m.m_nBrightness); });
        chain([&] { return commands.WriteRemoteKeyLock(m.m_nRemoteKeyLock); });
        AnalogOutputSettings ao;
        for (int i = 0; i < 4; ++i) ao.outputs[i] = {static_cast<int>(m.m_nARatio[i]), static_cast<int>(m.m_nAOffset[i])};
        chain([&] { return commands.WriteAnalogRatios(&ao); });
        chain([&] { return commands.WriteAnalogOffsets(&ao); });
        chain([&] {
            return commands.WriteDigitalConfig(m.m_nDInCfg[0], m.m_nDInCfg[1], m.m_nDOutCfg[0], m.m_nDOutCfg[1]);
        });
        chain([&] { return commands.WriteOutputThresholds(m.m_nDOThresh[0], m.m_nDOThresh[1]); });
    }
    ResumeStream(commands, record, enablePDA, restart);
    return ok;
}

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
        CQorProtocol commands(GetSubDevice()->m_pDevice);
        WriteDemoReadings(commands, *record, GetHiResTimeMs());
        return 2;
    }
    CSubDevice* sub = GetSubDevice();
    CQorProtocol commands(sub->m_pDevice);
    const long polled = Poll(commands, sub->m_pDevice, *record, *state, GetHiResTimeMs());
    if (polled == 2 && sub->IsAnalysisRunning()) {
        // The lamp the run has, while the detector holds the run (a
        // restarted one owing its restore shows its power-on lamp).
        if (!sub->IsRestoreOwed()) record->m_nLampInRun = IsLampDark(record->m_nState.load()) ? 0 : 1;
        // Told in the run, once its start is behind it: the station dates
        // the run from the start's return.
        if (sub->GetRunTime() * 60000.0 >= kRunStartTellMs && record->m_bStartAutozeroUnanswered.exchange(false)) {
            CString text;
            text.Format(LoadQorString(IDS_QOR_AUTOZERO_UNANSWERED), sub->GetName().GetString());
            sub->m_pDevice->ReportDeviceError(kvo::sdk::DeviceLink::kWarningSeverity,
                                              kvo::sdk::DeviceLink::kCodeStateNotSentAgain, text, sub->GetChannelNo());
        }
    }
    return polled;
}

int CQor_DetectorProtocol::WriteDemoReadings(CQorProtocol& commands, CQorDeviceRecord& record, double nowMs) {
    if (!IsMeasuringState(record.m_nState.load())) {
        m_dNextDemoMs = -1.0;
        return 0;
    }
    const QorStreamSettings settings = record.m_Stream.GetSettings();
    // One place per period of the sample rate, as the instrument's lines.
    const int due = CQor_PDADetectorProtocol::DueDemoPlaces(m_dNextDemoMs, nowMs, settings.SampleRate);
    QorStreamOutput out;
    out.Write = true;
    const int channels = std::min(record.m_nChannelCount.load(), int(QOR_CHANNELS));
    for (int i = 0; i < due; ++i) {
        for (int c = 0; c < QOR_CHANNELS; ++c)
            out.Channel[c] = c < channels ? QorDemoAbsorbance(settings.Wavelength[c], std::rand()) : kNaN;
        commands.DeliverStream(out);
    }
    return due;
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
        IsMeasuringState(deviceState) && (errorNumber < 0 || !CountsAsError(errorNumber, series18, kQorErrorLevel));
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
        device->ReportDeviceError(GetErrorSeverity(errorNumber, series18, kQorErrorLevel), code,
                                  GetErrorText(errorNumber, series18));
    }
    return 2;
}
