/*
 * Turns the box's input reports into station notifications and collector commands, and answers the
 * station's questions about names, identity and texts. A frame enters at ProcessReport,
 * m_InputSignals debounces it, and DispatchInputEdges passes on the inputs that changed. The user
 * configuration supplies the names, thresholds and filter times, so both configurations must be in
 * place before CreateSubDevices runs. Identity flows from LoadROConfig through FillROConfig to
 * TakeIdentity, and m_bROConfigRead records whether the device's own copy was filled on this
 * connection. Configuration fields are read and written under m_Lock.
 */
#include "NerioDevice.h"

#include <memory>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "HiResTimer.h"
#include "NerioClassIds.h"
#include "NerioROConfig.h"
#include "NerioRWConfig.h"
#include "NerioTexts.h"
#include "Nerio_FRC.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "nerio_texts.h"
#include "objbase.h"

namespace {
constexpr LPCTSTR kSource = L"CNerioDevice";
}  // namespace

CNerioDevice::CNerioDevice() = default;

// The link's threads reach the protocol and the input state, which go before
// the base stops them.
CNerioDevice::~CNerioDevice() { StopCommunication(); }

// The default thresholds hold only until BindSubDevices applies those of the user configuration.
// The cycle is set after the base's Init so that this value is the one that stands.
void CNerioDevice::Init(long devNo) {
    CDevice::Init(devNo);
    m_InputSignals.Initialise();
    m_nCycle = kCycle;
    m_InputSignals.SetThresholds(CNerioRWConfig::kDefaultUpThreshold, CNerioRWConfig::kDefaultDownThreshold);
}

// Null when the configuration is missing or of another class, so callers test the result before
// using it.
CNerioRWConfig* CNerioDevice::GetNerioRWConfig() const { return dynamic_cast<CNerioRWConfig*>(m_pRWConfig); }

CNerioROConfig* CNerioDevice::GetNerioROConfig() const { return dynamic_cast<CNerioROConfig*>(m_pROConfig); }

// Null also when the subdevice found is no CNerio_FRC.
CNerio_FRC* CNerioDevice::GetCollector() const { return dynamic_cast<CNerio_FRC*>(GetSubDevice(0, NERIO_CLSID_FRC)); }

// ---- the subdevice ------------------------------------------------------------------------------

void CNerioDevice::CreateSubDevices() {
    // BindSubDevices takes the same lock again further down, so m_Lock has to be one that its
    // owning thread can enter twice.
    CSingleLock lock(&m_Lock, TRUE);
    // The set is filled once: a second call is reported and leaves the existing collector alone.
    if (m_SubDeviceSet.GetCount() != 0) {
        KvoAssertFailed(kSource, __LINE__, L"m_SubDeviceSet.GetCount() == 0");
        return;
    }
    CNerioRWConfig* rw = GetNerioRWConfig();
    CNerioROConfig* ro = GetNerioROConfig();
    if (!rw) KvoAssertFailed(kSource, __LINE__, L"pRWconfig");
    if (!ro) KvoAssertFailed(kSource, __LINE__, L"pROconfig");
    if (!rw || !ro) return;
    if (rw->m_Nerio_FRCConfig.size() != ro->m_Nerio_FRCConfig.size())
        KvoAssertFailed(kSource, __LINE__,
                        L"pRWconfig->m_Nerio_FRCConfig.size() == pROconfig->m_Nerio_FRCConfig.size()");
    // The collector's records are element 0 of both vectors: a user
    // configuration without one builds no collector rather than reach past
    // its records.
    if (rw->m_Nerio_FRCConfig.empty()) {
        KvoAssertFailed(kSource, __LINE__, L"count<=pRWconfig->m_Nerio_FRCConfig.size()");
        return;
    }
    // A missing factory and a factory that refuses the kind both end as a null subdevice, reported
    // once below.
    IControlModuleFactory* factory = GetFactory();
    CSubDevice* sub = factory ? factory->CreateSubDevice(this, NERIO_CLSID_FRC) : nullptr;
    if (!sub) {
        KvoAssertFailed(kSource, __LINE__, L"pSubDevice");
        return;
    }
    m_SubDeviceSet.Add(sub);
    if (sub->GetChannelNo() != 0) {
        KvoAssertFailed(kSource, __LINE__, L"i == nChannelNo");
        return;
    }
    BindSubDevices();
}

void CNerioDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    const CNerioRWConfig* rw = GetNerioRWConfig();
    if (!rw) return;
    // A subdevice gets a new name only if it is of the collector's kind and a record is found for
    // its channel; otherwise it keeps the name it has.
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        const GUID* kind = sub ? sub->GetCLSID() : nullptr;
        CString name;
        if (kind && IsEqualGUID(*kind, NERIO_CLSID_FRC) &&
            SubDeviceRecordName(rw->m_Nerio_FRCConfig, sub->GetChannelNo(), name))
            sub->SetName(name);
    }
    // Runs whether or not a subdevice exists, because the inputs are reported to the station even
    // without a collector.
    ApplyInputSettings();
}

void CNerioDevice::ApplyInputSettings() {
    const CNerioRWConfig* rw = GetNerioRWConfig();
    if (!rw) return;
    m_InputSignals.SetThresholds(rw->m_dInput3UpThreshold, rw->m_dInput3DownThreshold);
    for (int i = 0; i < kInputs; ++i) m_InputSignals.SetFilterTime(i, rw->m_dInputFilter[i]);
}

// ---- identity --------------------------------------------------------------------------------------

bool CNerioDevice::IdentifyBox(CString* serial, CString* firmware) {
    return m_Protocol.IdentifyDevice(serial, firmware);
}

// Null selects the device's own configuration, but a non-null one of another class fails instead
// of falling back to it. The box is asked before TakeIdentity takes the lock, so the exchange does
// not run under a lock taken here. No firmware is requested, and the target keeps the firmware
// text it had.
bool CNerioDevice::FillROConfig(CROConfig* config) {
    auto* target = config ? dynamic_cast<CNerioROConfig*>(config) : GetNerioROConfig();
    if (!target) return false;
    CString serial;
    if (IsDemoMode())
        serial = LoadNerioText(IDS_NERIO_DEMO_SERIAL);
    else if (!IdentifyBox(&serial, nullptr))
        return false;
    TakeIdentity(target, serial, nullptr);
    return true;
}

void CNerioDevice::TakeIdentity(CNerioROConfig* target, const CString& serial, const CString* firmware) {
    CSingleLock lock(&m_Lock, TRUE);
    if (!target) target = GetNerioROConfig();
    if (!target) return;
    target->m_strSerialNumber = serial;
    if (firmware) target->m_strFirmware = *firmware;
    // The model and collector type are the user's settings, not something the box reports. Without
    // a user configuration the target keeps its old values.
    if (const CNerioRWConfig* rw = GetNerioRWConfig()) {
        target->m_nLCModel = rw->m_nLCModel;
        target->m_nFCType = rw->m_nFCType;
    }
}

void CNerioDevice::ResetROIdentity() {
    CSingleLock lock(&m_Lock, TRUE);
    CNerioROConfig* ro = GetNerioROConfig();
    if (!ro) return;
    // Only the five identity fields are copied from a default object; replacing the whole
    // configuration would also wipe its collector records, which CreateSubDevices compares with
    // the user configuration's.
    const CNerioROConfig defaults;
    ro->m_nMachineType = defaults.m_nMachineType;
    ro->m_strSerialNumber = defaults.m_strSerialNumber;
    ro->m_strFirmware = defaults.m_strFirmware;
    ro->m_nLCModel = defaults.m_nLCModel;
    ro->m_nFCType = defaults.m_nFCType;
}

// The box is identified only after the base's read succeeded. The flag follows the result only for
// the device's own configuration: loading the temporary one from GetSerialText leaves it
// unchanged.
bool CNerioDevice::LoadROConfig(CROConfig* config) {
    const bool result = CDevice::LoadROConfig(config) && FillROConfig(config);
    if (config && config == m_pROConfig) m_bROConfigRead.store(result);
    return result;
}

bool CNerioDevice::OpenPipe() {
    // Cleared before the attempt, so a failed open also leaves the configuration marked as unread.
    m_bROConfigRead.store(false);
    return CDevice::OpenPipe();
}

// ---- digital inputs ----------------------------------------------------------------------------------

bool CNerioDevice::GetInputMask(BYTE* mask) {
    if (mask) *mask = kInputMask;
    return true;
}

bool CNerioDevice::GetOutputMask(BYTE* mask) {
    if (mask) *mask = 0;
    return true;
}

bool CNerioDevice::GetInputName(long index, CString& name) {
    CSingleLock lock(&m_Lock, TRUE);
    const CNerioRWConfig* rw = GetNerioRWConfig();
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"pConfig");
        return false;
    }
    // An index outside 0 to 2 is refused without an assertion, and the caller's string stays as it
    // was.
    if (index < 0 || index >= kInputs) return false;
    name = rw->m_strDigitalInput[index];
    return true;
}

bool CNerioDevice::SetInputName(long index, LPCTSTR name) {
    CSingleLock lock(&m_Lock, TRUE);
    CNerioRWConfig* rw = GetNerioRWConfig();
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"pConfig");
        return false;
    }
    if (index < 0 || index >= kInputs) return false;
    // A null name is stored as an empty one.
    rw->m_strDigitalInput[index] = name ? name : L"";
    return true;
}

void CNerioDevice::OnInputChanged(int index, bool state) {
    if (index >= 0 && index < kInputs) CDevice::OnInputChanged(index, state);
}

// The return value tells whether the frame was an input report, not whether an input changed: a
// report without edges still gives true.
bool CNerioDevice::ProcessReport(const BYTE* frame, int length) {
    const HIDReportOutcome outcome = m_InputSignals.ProcessReport(frame, length, nullptr);
    if (!outcome.accepted) return false;
    DispatchInputEdges(outcome.changed, outcome.filtered);
    return true;
}

// Notifications go out with or without a run; the collector reacts only during one. For example,
// changed 6 with filtered 4 means input 2 went off and input 3 came on: the station hears of
// inputs 1 and 2 (counted from 0), then StartRecycle and StopCollecting follow in that order.
void CNerioDevice::DispatchInputEdges(long changed, long filtered) {
    for (int i = 0; i < kInputs; ++i)
        if (changed & (1L << i)) OnInputChanged(i, (filtered & (1L << i)) != 0);
    CNerio_FRC* collector = GetCollector();
    if (!collector || !collector->IsAnalysisRunning()) return;
    // Recycling lasts while input 2 is off, a fraction while input 3 is off.
    if (changed & 2) {
        if (filtered & 2)
            collector->StopRecycle();
        else
            collector->StartRecycle();
    }
    if (changed & 4) {
        if (filtered & 4)
            collector->StopCollecting();
        else
            collector->StartCollecting();
    }
}

// ---- texts -------------------------------------------------------------------------------------------

CString CNerioDevice::GetSerialText() {
    const CString error = LoadNerioText(IDS_NERIO_ERROR);
    if (!IsFreshReadNeeded()) {
        CSingleLock lock(&m_Lock, TRUE);
        const CNerioROConfig* ro = GetNerioROConfig();
        return ro ? ro->m_strSerialNumber : CString();
    }
    IControlModuleFactory* factory = GetFactory();
    std::unique_ptr<CROConfig> fresh(factory ? factory->CreateROConfig(nullptr) : nullptr);
    auto* temporary = dynamic_cast<CNerioROConfig*>(fresh.get());
    if (!temporary || OpenForRead() == 0) {
        CloseForRead(0);
        return error;
    }
    // Starting from the error text means that a failed load needs no branch of its own.
    CString serial = error;
    if (m_bROConfigRead.load()) {
        CSingleLock lock(&m_Lock, TRUE);
        if (const CNerioROConfig* ro = GetNerioROConfig()) serial = ro->m_strSerialNumber;
    } else if (LoadROConfig(temporary)) {
        serial = temporary->m_strSerialNumber;
    }
    // The read session holds the device's exchanges: it ends on every path.
    CloseForRead(0);
    return serial;
}

bool CNerioDevice::GetDeviceText(CSubDevice* sub, long value, CString& text) {
    switch (value) {
        // The name is sought in three places, and the first that is not empty wins: the base's
        // text 9, the subdevice's record, the base's text 8. The answer is true even if all three
        // are empty.
        case 10: {
            CString own;
            CDevice::GetDeviceText(sub, 9, own);
            if (own.IsEmpty() && sub) {
                CSingleLock lock(&m_Lock, TRUE);
                if (CSubDeviceRWConfig* record = sub->GetSubDeviceRWConfig()) own = record->m_strName;
            }
            if (own.IsEmpty()) CDevice::GetDeviceText(sub, 8, own);
            text = own;
            return true;
        }
        case 14:
        case 15:
            text = GetSerialText();
            return true;
        case 23:
            text = L"0.0.0.0";
            return true;
        // Here the text is input as well as output: the identifier is appended after a bar to what
        // the caller already collected, so "A" becomes "A|{...}". Overwriting it would lose the
        // earlier entries.
        case 117: {
            LPOLESTR identifier = nullptr;
            if (FAILED(StringFromCLSID(NERIO_CLSID_MARK_TABLE_EXTENSION, &identifier)) || !identifier) {
                KvoAssertFailed(kSource, __LINE__, L"lpsz");
                return false;
            }
            if (!text.IsEmpty()) text += L"|";
            text += identifier;
            // StringFromCLSID allocates the string with the COM task allocator, and the caller has
            // to free it.
            CoTaskMemFree(identifier);
            return true;
        }
        // A part that does not apply stays empty and drops out of the description. Channels count
        // from 0 inside and from 1 in the text, so the collector on channel 0 shows as 1.
        case 118: {
            CString serialPart, channelPart, disabledPart;
            const CString serial = GetSerialText();
            if (!serial.IsEmpty()) serialPart.Format(LoadNerioText(IDS_NERIO_SERIAL_PART), serial.GetString());
            if (sub) {
                channelPart.Format(LoadNerioText(IDS_NERIO_CHANNEL_PART), static_cast<int>(sub->GetChannelNo() + 1));
                if (!sub->IsEnabled()) disabledPart = LoadNerioText(IDS_NERIO_DISABLED);
            }
            text.Format(LoadNerioText(IDS_NERIO_DESCRIPTION), serialPart.GetString(), channelPart.GetString(),
                        disabledPart.GetString());
            return true;
        }
        // Refused here without asking the base, and the text stays untouched.
        case 10021:
        case 10037:
            return false;
        default:
            return CDevice::GetDeviceText(sub, value, text);
    }
}
