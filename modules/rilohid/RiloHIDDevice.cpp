/*
 * Builds the signal subdevices of a RiloHID box from its two configurations and answers the
 * station's questions about serial number, model, channel and digital inputs. The input settings
 * go from the configuration into m_Signals, which processes the incoming frames; ApplyReport
 * passes the device along with each frame, and OnSignalChanged forwards a level change to the
 * base. Configuration reads and name changes take m_Lock, since the configurations are shared with
 * other threads, and a serial number read afresh goes into a temporary configuration instead of
 * the shared one.
 */
#include "RiloHIDDevice.h"

#include <algorithm>
#include <memory>

#include "ControlModuleFactory.h"
#include "FactorySubDevices.h"
#include "HIDClock.h"
#include "ModuleText.h"
#include "RiloHIDClassIds.h"
#include "RiloHIDROConfig.h"
#include "RiloHIDRWConfig.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "afxmt.h"
#include "kvobase.h"
#include "rilohid_texts.h"

namespace {

constexpr LPCTSTR kSource = L"CRiloHIDDevice";

// The station's texts the device answers itself.
enum : long {
    TEXT_SERIAL = 14,
    TEXT_SERIAL_FRESH = 15,
    TEXT_CHANNEL = 118,
    TEXT_VENDOR = 10000,
};

}  // namespace

CRiloHIDDevice::CRiloHIDDevice() : m_Signals(TickCountClock()) {}

// The link's threads reach the protocol, the input state and the box reports,
// which go before the base would stop them.
CRiloHIDDevice::~CRiloHIDDevice() { StopCommunication(); }

// The cycle time is set after the base's Init, so it replaces whatever the base put there.
void CRiloHIDDevice::Init(long devNo) {
    CDevice::Init(devNo);
    m_Signals.Initialise();
    m_nCycle = kCycleMs;
}

// Gives null when there is no configuration or it is of another type, so callers check the result
// before using it.
CRiloHIDRWConfig* CRiloHIDDevice::GetRiloRWConfig() const { return dynamic_cast<CRiloHIDRWConfig*>(m_pRWConfig); }

CRiloHIDROConfig* CRiloHIDDevice::GetRiloROConfig() const { return dynamic_cast<CRiloHIDROConfig*>(m_pROConfig); }

// ---- the subdevices
// -----------------------------------------------------------------------------

void CRiloHIDDevice::CreateSubDevices() {
    // The lock is held to the end, so both configurations stay the same while they are compared,
    // counted and used for the names.
    CSingleLock lock(&m_Lock, TRUE);
    CRiloHIDRWConfig* rw = GetRiloRWConfig();
    CRiloHIDROConfig* ro = GetRiloROConfig();
    if (!MayCreateSubDevices(*this, rw, ro, kSource)) return;
    const std::size_t records = rw->m_RILOHID_SignalAuxiliaryConfig.size();
    if (records != ro->m_RILOHID_SignalAuxiliaryConfig.size())
        KvoAssertFailed(kSource, __LINE__,
                        L"GetRWConfig()->m_RILOHID_SignalAuxiliaryConfig.size()=="
                        L"GetROConfig()->m_RILOHID_"
                        L"SignalAuxiliaryConfig.size()");
    // Each subdevice takes the records of its channel from both vectors: a
    // configuration with fewer records builds fewer subdevices rather than
    // reach past the end of its vectors.
    if (records < static_cast<std::size_t>(kSignals))
        KvoAssertFailed(kSource, __LINE__, L"count<=GetRWConfig()->m_RILOHID_SignalAuxiliaryConfig.size()");
    // The smallest of the three numbers wins: three read-write records and four read-only ones
    // give three subdevices, and surplus records are ignored.
    const long count = static_cast<long>(
        std::min({records, ro->m_RILOHID_SignalAuxiliaryConfig.size(), static_cast<std::size_t>(kSignals)}));
    const bool created = AddFactorySubDevices(*this, RILOHID_CLSID_SIGNAL, count, kSource);
    // The name is looked up by the subdevice's channel and not by its place in the set. A
    // subdevice without a usable record keeps the name it has.
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        CString name;
        if (sub && SubDeviceRecordName(rw->m_RILOHID_SignalAuxiliaryConfig, sub->GetChannelNo(), name))
            sub->SetName(name);
    }
    ApplyInputSettings();
    if (GetPipesCount() != 0) KvoAssertFailed(kSource, __LINE__, L"GetPipesCount() == 0");
    // The input edges go to the station through the first signal subdevice.
    if (created && count > 0) BindDigIO(RILOHID_CLSID_SIGNAL);
}

// Takes no lock itself; CreateSubDevices calls it with m_Lock held. Without a configuration, the
// settings in m_Signals stay as they were.
void CRiloHIDDevice::ApplyInputSettings() {
    const CRiloHIDRWConfig* rw = GetRiloRWConfig();
    if (!rw) return;
    // Input 3 has separate thresholds for rising and falling, whereas the filter time is set for
    // each input by index.
    m_Signals.SetThresholds(rw->m_dInput3UpThreshold, rw->m_dInput3DownThreshold);
    for (int i = 0; i < kInputs; ++i) m_Signals.SetFilterTime(i, rw->m_dInputFilter[i]);
}

long CRiloHIDDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CSingleLock lock(&m_Lock, TRUE);
    const CRiloHIDRWConfig* rw = GetRiloRWConfig();
    if (!rw || !IsEqualGUID(kind, RILOHID_CLSID_SIGNAL)) return -1;
    // The count is capped at kSignals like the number of subdevices built. Zero therefore means no
    // records, while -1 means no configuration or another kind.
    return static_cast<long>(std::min(rw->m_RILOHID_SignalAuxiliaryConfig.size(), static_cast<std::size_t>(kSignals)));
}

void CRiloHIDDevice::GetConfiguredKinds(std::vector<GUID>& kinds) { kinds.push_back(RILOHID_CLSID_SIGNAL); }

// ---- identity and texts
// -------------------------------------------------------------------------

bool CRiloHIDDevice::LoadROConfig(CROConfig* config) {
    // The protocol adds its part only after the base has loaded its own; if either fails, the load
    // fails.
    return CDevice::LoadROConfig(config) && m_Protocol.FillROConfig(config);
}

bool CRiloHIDDevice::GetModelName(CString& text) {
    // Asked with an empty text: a non-empty one would be taken as the
    // station handing its title in.
    CString vendor;
    // A vendor text from the station takes precedence; if it is missing or empty, the module's own
    // model name is used, so a name is found either way.
    if (GetText(nullptr, TEXT_VENDOR, vendor) && !vendor.IsEmpty())
        text = vendor;
    else
        text = LoadModuleText(IDS_RILOHID_MODEL_NAME, L"RiloHID");
    return true;
}

// Answers from the stored configuration unless a fresh read is needed; then it opens the link,
// reads the identity and closes the link again. A failed fresh read yields the error text, never
// the stored number.
CString CRiloHIDDevice::GetSerialText() {
    if (!IsFreshReadNeeded()) {
        CSingleLock lock(&m_Lock, TRUE);
        const CRiloHIDROConfig* ro = GetRiloROConfig();
        return ro ? ro->m_strSerialNumber : CString();
    }
    const CString error = LoadModuleText(IDS_RILOHID_READ_ERROR, L"Error");
    IControlModuleFactory* factory = GetFactory();
    // The smart pointer frees the temporary configuration on each way out, including the one where
    // it turns out to be of another type.
    std::unique_ptr<CROConfig> fresh(factory ? factory->CreateROConfig(nullptr) : nullptr);
    auto* identity = dynamic_cast<CRiloHIDROConfig*>(fresh.get());
    if (!identity) return error;
    // Zero means the link did not open. CloseForRead is still called then, so each attempt to open
    // is matched by one close.
    if (OpenForRead() == 0) {
        CloseForRead(0);
        return error;
    }
    // A configuration of its own: a failed read leaves the device's alone.
    const CString serial = LoadROConfig(identity) ? identity->m_strSerialNumber : error;
    CloseForRead(0);
    return serial;
}

bool CRiloHIDDevice::GetDeviceText(CSubDevice* sub, long value, CString& text) {
    switch (value) {
        case TEXT_SERIAL:
        // Both serial numbers of the station lead here; whether the box is read again is decided
        // in GetSerialText, not by which of the two was asked for.
        case TEXT_SERIAL_FRESH:
            text = GetSerialText();
            return true;
        case TEXT_CHANNEL: {
            CString serialPart, channelPart, disabledPart;
            CString serial;
            {
                // The lock covers only the copying of the serial number; loading and formatting
                // the texts needs no configuration.
                CSingleLock lock(&m_Lock, TRUE);
                if (const CRiloHIDROConfig* ro = GetRiloROConfig()) serial = ro->m_strSerialNumber;
            }
            if (!serial.IsEmpty())
                serialPart.Format(LoadModuleText(IDS_RILOHID_TEXT_SERIAL, L"SN %s"), serial.GetString());
            // Channels count from 0 inside and from 1 in the text; without a subdevice, channel 1
            // is named. With the built-in texts, serial A1 and a disabled channel 0 give "SN A1,
            // Channel 1, Disabled".
            channelPart.Format(LoadModuleText(IDS_RILOHID_TEXT_CHANNEL, L", Channel %i"),
                               sub ? static_cast<int>(sub->GetChannelNo()) + 1 : 1);
            if (sub && !sub->IsEnabled()) disabledPart = LoadModuleText(IDS_RILOHID_TEXT_DISABLED, L", Disabled");
            text.Format(LoadModuleText(IDS_RILOHID_TEXT_CHANNEL_FORMAT, L"%s%s%s"), serialPart.GetString(),
                        channelPart.GetString(), disabledPart.GetString());
            return true;
        }
        default:
            return CDevice::GetDeviceText(sub, value, text);
    }
}

// ---- digital inputs
// -----------------------------------------------------------------------------

bool CRiloHIDDevice::GetInputMask(BYTE* mask) {
    // A null mask is allowed and still counts as success.
    if (mask) *mask = kInputMask;
    return true;
}

bool CRiloHIDDevice::GetInputName(long index, CString& name) {
    // Valid indexes run from 0 to kInputs - 1; the check comes before the lock because it needs no
    // configuration.
    if (index < 0 || index >= kInputs) return false;
    CSingleLock lock(&m_Lock, TRUE);
    const CRiloHIDRWConfig* rw = GetRiloRWConfig();
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"pConfig");
        return false;
    }
    name = rw->m_strDigitalInput[index];
    return true;
}

bool CRiloHIDDevice::SetInputName(long index, LPCTSTR name) {
    if (index < 0 || index >= kInputs) return false;
    CSingleLock lock(&m_Lock, TRUE);
    CRiloHIDRWConfig* rw = GetRiloRWConfig();
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"pConfig");
        return false;
    }
    // A null name is stored as an empty text, so passing null clears the name.
    rw->m_strDigitalInput[index] = name ? name : L"";
    return true;
}

void CRiloHIDDevice::OnSignalChanged(int index, bool level) {
    // An index outside the box's inputs is dropped here and does not reach the base.
    if (index < 0 || index >= kInputs) return;
    OnInputChanged(index, level);
}

bool CRiloHIDDevice::ApplyReport(const BYTE* frame, int length) {
    // Only whether the frame was accepted is returned; an accepted frame need not have changed any
    // input.
    return m_Signals.ProcessReport(frame, length, this).accepted;
}
