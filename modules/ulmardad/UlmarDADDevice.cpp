/*
 * Runs one detector instrument with its channels: it builds and names the channel subdevices from
 * the two configurations, answers the station's texts and turns received stream lines into channel
 * points. A line passes from TakeStreamLine to the stream clock m_Places, which calls back into
 * WriteStreamGaps and WriteStreamLine, so a silence turns into NaN points ahead of the next value.
 * m_PlacesLock covers the clock together with those writes; m_Lock covers configuration reads such
 * as the serial number. The stream has to be closed with FlushStreamPlaces, or a line the clock
 * still holds is not written.
 */
#include "UlmarDADDevice.h"

#include <limits>

#include "DeviceSerialNumber.h"
#include "HiResTimer.h"
#include "FactorySubDevices.h"
#include "ModuleText.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADModels.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_Detector.h"
#include "afxmt.h"
#include "kvobase.h"
#include "ulmardad_texts.h"

namespace {

constexpr LPCTSTR kSource = L"CUlmarDADDevice";

// The station's texts the device answers itself.
enum : long {
    TEXT_NAME_FIRST = 0,
    TEXT_NAME_LAST = 2,
    TEXT_INPUTS = 8,
    TEXT_SERIAL = 14,
    TEXT_SERIAL_FRESH = 15,
    TEXT_INPUTS_ID = 16,
    TEXT_CHANNEL = 118,
};

}  // namespace

CUlmarDADDevice::CUlmarDADDevice() = default;
CUlmarDADDevice::~CUlmarDADDevice() = default;

// The base initialises first, so the cycle set here is the one that stands. The lamp values, the
// damaged item count and the stream rate are not touched and keep what they held.
void CUlmarDADDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    m_nCycle = kCycleMs;
    m_bStreaming.store(false);
    m_nStreamWatchdog.store(0);
    m_nDemoState.store(0);
    m_nSilenceGaps.store(0);
    std::lock_guard<std::mutex> lock(m_PlacesLock);
    m_Places.Restart();
}

// One owing channel is enough to answer true, because a stream line carries the readings of all
// channels together.
bool CUlmarDADDevice::RestoreOwed() {
    const long channels = ChannelCount(ULMARDAD_CLSID_DETECTOR);
    for (long i = 0; i < channels && i < ULMARDAD_MAX_CHANNELS; ++i)
        if (CSubDevice* channel = GetSubDevice(i, ULMARDAD_CLSID_DETECTOR); channel && channel->IsRestoreOwed())
            return true;
    return false;
}

void CUlmarDADDevice::TakeStreamLine(const UlmarDADStreamLine& line) {
    // A detector that restarted and has not taken the method again streams
    // at its power-on rate and settings: none of its lines is the method's.
    // Their places count as the silence the next line of the method ends,
    // gaps at their time.
    if (RestoreOwed()) return;
    // The arrival time is read before the lock is taken, so waiting for another thread's writes
    // does not make the line look late.
    const double nowMs = m_pNowMs ? m_pNowMs() : GetHiResTimeMs();
    const double rate = m_dStreamRate.load();
    std::lock_guard<std::mutex> lock(m_PlacesLock);
    // The period is set anew with each accepted line, so a changed rate counts from the next one.
    // At 10 Hz the places lie 100 ms apart; without a rate the period is 0.
    m_Places.Clock().SetPeriodMs(rate > 0.0 ? 1000.0 / rate : 0.0);
    // Both callbacks write to the channels while m_PlacesLock is held. They must not take that
    // lock again, since std::mutex is not recursive.
    NoteSilence(m_Places.Take(
        nowMs, line, [this](unsigned places) { WriteStreamGaps(places); },
        [this](const UlmarDADStreamLine& place) { WriteStreamLine(place); }));
}

void CUlmarDADDevice::FlushStreamPlaces() {
    std::lock_guard<std::mutex> lock(m_PlacesLock);
    NoteSilence(m_Places.Flush([this](unsigned places) { WriteStreamGaps(places); },
                               [this](const UlmarDADStreamLine& place) { WriteStreamLine(place); }));
}

// Every detector channel found gets exactly one point per line, a value or NaN, which keeps the
// channels in step. With A present and B missing, A takes its value, B takes NaN and the damaged
// count grows by 1. An error line has nothing present, so it adds one for each channel.
void CUlmarDADDevice::WriteStreamLine(const UlmarDADStreamLine& line) {
    const double gap = std::numeric_limits<double>::quiet_NaN();
    const long channels = ChannelCount(ULMARDAD_CLSID_DETECTOR);
    for (long i = 0; i < channels && i < ULMARDAD_MAX_CHANNELS; ++i) {
        auto* channel = dynamic_cast<CUlmarDAD_Detector*>(GetSubDevice(i, ULMARDAD_CLSID_DETECTOR));
        if (!channel) continue;
        // An item that came cut, garbled or not at all (an error line) is a
        // gap: the instrument's previous value again would be a flat repeat
        // it never measured.
        if (line.present[i]) {
            channel->TakeValue(line.value[i]);
        } else {
            channel->TakeValue(gap);
            CountDamagedItem();
        }
    }
}

// Places of silence are not counted as damaged items; NoteSilence counts them. The points go out
// channel by channel: 3 places on two channels write A three times, then B three times.
void CUlmarDADDevice::WriteStreamGaps(unsigned places) {
    const double gap = std::numeric_limits<double>::quiet_NaN();
    const long channels = ChannelCount(ULMARDAD_CLSID_DETECTOR);
    for (long i = 0; i < channels && i < ULMARDAD_MAX_CHANNELS; ++i)
        if (auto* channel = dynamic_cast<CUlmarDAD_Detector*>(GetSubDevice(i, ULMARDAD_CLSID_DETECTOR)))
            for (unsigned k = 0; k < places; ++k) channel->TakeValue(gap);
}

// Called with m_PlacesLock held. The total counts places, not points: 3 places on four channels
// add 3. Unwritten places appear in the report but not in the total, and they are enough to cause
// a report on their own.
void CUlmarDADDevice::NoteSilence(const StreamClockStep& step) {
    if (step.Gaps() == 0 && step.Unwritten == 0) return;
    m_nSilenceGaps += step.Gaps();
    CString text;
    text.Format(LoadModuleText(IDS_ULMARDAD_STREAM_SILENCE), step.Gaps(), step.Unwritten);
    ReportDeviceError(5, IDS_ULMARDAD_STREAM_SILENCE, text);
}

bool CUlmarDADDevice::LoadROConfig(CROConfig* config) {
    // The protocol is asked to connect only after the base has loaded its part.
    return CIndivisibleDevice::LoadROConfig(config) && m_Protocol.Connect(config);
}

bool CUlmarDADDevice::GetInputMask(BYTE* mask) {
    // Bits 0 and 1 stand for the two inputs. A null mask is accepted and still answers true.
    if (mask) *mask = 0x03;
    return true;
}

// Null when there is no configuration or it is of another type, so callers test the result. No
// lock is taken here: SerialNumber and BindSubDevices hold m_Lock over both the call and the use
// of the record.
CUlmarDADRWConfig* CUlmarDADDevice::GetRWConfig() const { return dynamic_cast<CUlmarDADRWConfig*>(m_pRWConfig); }

CUlmarDADROConfig* CUlmarDADDevice::GetROConfig() const { return dynamic_cast<CUlmarDADROConfig*>(m_pROConfig); }

int CUlmarDADDevice::GetConfiguredModel() {
    CSingleLock lock(&m_Lock, TRUE);
    const CUlmarDADRWConfig* rw = GetRWConfig();
    return rw ? static_cast<int>(rw->m_nModel) : -1;
}

long CUlmarDADDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CUlmarDADRWConfig* rw = GetRWConfig();
    if (!rw || !IsEqualGUID(kind, ULMARDAD_CLSID_DETECTOR)) return -1;
    // The smaller count wins, so no channel number runs past its record: a model of 4 channels
    // with 2 records gives 2.
    return std::min<long>(rw->GetChannelCount(), static_cast<long>(rw->m_UlmarDAD_DetectorConfig.size()));
}

void CUlmarDADDevice::GetConfiguredKinds(std::vector<GUID>& kinds) { kinds.push_back(ULMARDAD_CLSID_DETECTOR); }

void CUlmarDADDevice::CreateSubDevices() {
    CUlmarDADRWConfig* rw = GetRWConfig();
    CUlmarDADROConfig* ro = GetROConfig();
    if (!MayCreateSubDevices(*this, rw, ro, kSource)) return;
    const long channels = rw->GetChannelCount();
    // The channels are bound to the records by their numbers: records that
    // do not pair up or are too few stop the building here.
    if (rw->m_UlmarDAD_DetectorConfig.size() != ro->m_UlmarDAD_DetectorConfig.size() ||
        static_cast<long>(rw->m_UlmarDAD_DetectorConfig.size()) < channels) {
        KvoAssertFailed(kSource, __LINE__,
                        L"GetRWConfig()->m_UlmarDAD_DetectorConfig.size()==GetROConfig()->m_UlmarDAD_DetectorConfig."
                        L"size() && size() >= channels");
        return;
    }
    const bool created = AddFactorySubDevices(*this, ULMARDAD_CLSID_DETECTOR, channels, kSource);
    // Names are bound whatever the creation answered; the digital inputs and outputs follow only
    // when it succeeded.
    BindSubDevices();
    if (created) BindDigIO(ULMARDAD_CLSID_DETECTOR);
}

void CUlmarDADDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    CUlmarDADRWConfig* rw = GetRWConfig();
    if (!rw) return;
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        // A missing subdevice leaves the kind null, which ends the test below before the subdevice
        // is used. The record is found by channel number, not by position in the set.
        const GUID* kind = sub ? sub->GetCLSID() : nullptr;
        CString name;
        if (kind && IsEqualGUID(*kind, ULMARDAD_CLSID_DETECTOR) &&
            SubDeviceRecordName(rw->m_UlmarDAD_DetectorConfig, sub->GetChannelNo(), name))
            sub->SetName(name);
    }
}

// Returns a copy made under the lock, so callers can format it after the lock is released.
CString CUlmarDADDevice::SerialNumber() {
    CSingleLock lock(&m_Lock, TRUE);
    const CUlmarDADROConfig* ro = GetROConfig();
    return ro ? ro->m_strSerialNumber : CString();
}

bool CUlmarDADDevice::GetDeviceText(CSubDevice* sub, long value, CString& text) {
    if (value >= TEXT_NAME_FIRST && value <= TEXT_NAME_LAST) {
        const CString name = sub ? sub->GetName() : CString();
        // Without a subdevice or a name there is nothing to title, and the runtime's own text is
        // used.
        if (name.IsEmpty()) return CIndivisibleDevice::GetDeviceText(sub, value, text);
        text = TitleWithSerialNumber(name, SerialNumber());
        return true;
    }
    switch (value) {
    case TEXT_SERIAL:
    case TEXT_SERIAL_FRESH:
        text = ReadDeviceSerialNumber(*this, LoadModuleText(IDS_ULMARDAD_ERROR));
        return true;
    case TEXT_INPUTS_ID: {
        CString inputs;
        // Text 8 has no case here, so this call ends in the runtime's answer; when that fails,
        // `text` stays as it was.
        if (!GetDeviceText(sub, TEXT_INPUTS, inputs)) return false;
        text = inputs + L" DID";
        return true;
    }
    case TEXT_CHANNEL: {
        CString model = LoadModuleText(IDS_ULMARDAD_NAME), serialPart, channelPart, disabledPart;
        {
            // The block releases the lock before SerialNumber takes it for itself. Until both
            // configurations exist, the module's name stands in for the model.
            CSingleLock lock(&m_Lock, TRUE);
            const CUlmarDADROConfig* ro = GetROConfig();
            if (ro && GetRWConfig())
                model = UlmarDADModelText(static_cast<int>(ro->m_nMachineType), ro->m_bSendo, ro->m_strMachineName);
        }
        const CString serial = SerialNumber();
        if (!serial.IsEmpty()) serialPart.Format(LoadModuleText(IDS_ULMARDAD_DESC_SERIAL), serial.GetString());
        // Channel numbers start at 0 and are shown from 1: channel 0 reads as 1, as does a call
        // without a subdevice.
        channelPart.Format(LoadModuleText(IDS_ULMARDAD_DESC_CHANNEL),
                           sub ? static_cast<int>(sub->GetChannelNo()) + 1 : 1);
        if (sub && !sub->IsEnabled()) disabledPart = LoadModuleText(IDS_ULMARDAD_DESC_DISABLED);
        text.Format(LoadModuleText(IDS_ULMARDAD_DESC_FORMAT), model.GetString(), serialPart.GetString(),
                    channelPart.GetString(), disabledPart.GetString());
        return true;
    }
    default:
        return CIndivisibleDevice::GetDeviceText(sub, value, text);
    }
}
