/*
 * Answers the station's questions about one thermostat instrument from its two configurations and
 * the module's texts, and leaves the rest to the runtime's base class. LoadROConfig fills the
 * read-only configuration through the embedded protocol. CreateSubDevices makes a thermostat for
 * each user record, has BindSubDevices name them and then binds the digital lines. The line-name
 * methods go through OnLineName, which holds the device lock while the stored string is in use.
 */
#include "HeliqDevice.h"

#include "DeviceSerialNumber.h"
#include "FactorySubDevices.h"
#include "HeliqClassIds.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "ModuleText.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "heliq_config.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"CHeliqDevice";

// The station's texts the device answers itself.
enum : long {
    TEXT_TITLE = 2,
    TEXT_SERIAL = 14,
    TEXT_SERIAL_FRESH = 15,
    TEXT_CHANNEL = 118,
    TEXT_NONE_1 = 10021,
    TEXT_NONE_2 = 10037,
    TEXT_VENDOR = 10000,
};

}  // namespace

CHeliqDevice::CHeliqDevice() = default;

CHeliqDevice::~CHeliqDevice() = default;

void CHeliqDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    // Set after the base Init, so that nothing done there can replace this period.
    m_nCycle = kCycleMs;
    m_bFirstPoll.store(true);
}

bool CHeliqDevice::LoadROConfig(CROConfig* config) {
    // When the base load fails, the protocol's Connect is not called; a failure of either is the
    // method's result.
    return CIndivisibleDevice::LoadROConfig(config) && m_Protocol.Connect(config);
}

bool CHeliqDevice::GetModelName(CString& text) {
    // Asked with an empty text: a non-empty one would be taken as the
    // station handing its title in.
    CString vendor;
    // A refusal and an empty answer both fall back to the module's own model name, so the method
    // always succeeds.
    if (GetText(nullptr, TEXT_VENDOR, vendor) && !vendor.IsEmpty())
        text = vendor;
    else
        text = LoadModuleText(IDS_HELIQ_MODEL_NAME);
    return true;
}

// Null when no configuration is set or it is of another type, so callers test the result. No lock
// is taken here.
CHeliqRWConfig* CHeliqDevice::GetRWConfig() const { return dynamic_cast<CHeliqRWConfig*>(m_pRWConfig); }

CHeliqROConfig* CHeliqDevice::GetROConfig() const { return dynamic_cast<CHeliqROConfig*>(m_pROConfig); }

bool CHeliqDevice::GetInputMask(BYTE* mask) {
    // One bit per line: 0x03 is inputs 0 and 1. A null mask is accepted and still answers true.
    if (mask) *mask = 0x03;
    return true;
}

bool CHeliqDevice::GetOutputMask(BYTE* mask) {
    if (mask) *mask = 0x01;
    return true;
}

// `use` gets a reference to the stored string itself: the getters copy from it, the setters write
// through it. The reference must not outlive the call, because the lock ends with it.
template <class Use>
bool CHeliqDevice::OnLineName(bool input, long index, Use use) {
    CSingleLock lock(&m_Lock, TRUE);
    CHeliqRWConfig* rw = GetRWConfig();
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"pConfig");
        return false;
    }
    // Checked before either array is indexed; negative indexes are refused too.
    if (index < 0 || index >= (input ? CHeliqRWConfig::DIGITAL_INPUTS : CHeliqRWConfig::DIGITAL_OUTPUTS)) return false;
    use(input ? rw->m_strDigitalInput[index] : rw->m_strDigitalOutput[index]);
    return true;
}

bool CHeliqDevice::GetInputName(long index, CString& name) {
    return OnLineName(true, index, [&](const CString& stored) { name = stored; });
}
bool CHeliqDevice::SetInputName(long index, LPCTSTR name) {
    // A null name is stored as an empty one.
    return OnLineName(true, index, [&](CString& stored) { stored = name ? name : L""; });
}
bool CHeliqDevice::GetOutputName(long index, CString& name) {
    return OnLineName(false, index, [&](const CString& stored) { name = stored; });
}
bool CHeliqDevice::SetOutputName(long index, LPCTSTR name) {
    return OnLineName(false, index, [&](CString& stored) { stored = name ? name : L""; });
}

bool CHeliqDevice::KeepsRunning() {
    CSingleLock lock(&m_Lock, TRUE);
    const CHeliqRWConfig* rw = GetRWConfig();
    return rw && rw->m_bKeepRunning != 0;
}

long CHeliqDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CHeliqRWConfig* rw = GetRWConfig();
    // -1 marks another kind or a missing configuration, as distinct from 0, a configuration
    // without thermostat records.
    if (!rw || !IsEqualGUID(kind, HELIQ_CLSID_THERMOSTAT)) return -1;
    return static_cast<long>(rw->m_Heliq_ThermostatConfig.size());
}

void CHeliqDevice::GetConfiguredKinds(std::vector<GUID>& kinds) { kinds.push_back(HELIQ_CLSID_THERMOSTAT); }

void CHeliqDevice::CreateSubDevices() {
    CHeliqRWConfig* rw = GetRWConfig();
    CHeliqROConfig* ro = GetROConfig();
    // Both pointers are dereferenced below, so this check has to come first.
    if (!MayCreateSubDevices(*this, rw, ro, kSource)) return;
    if (rw->m_Heliq_ThermostatConfig.size() != ro->m_Heliq_ThermostatConfig.size())
        KvoAssertFailed(kSource, __LINE__,
                        L"GetRWConfig()->m_Heliq_ThermostatConfig.size()==GetROConfig()->m_Heliq_ThermostatConfig."
                        L"size()");
    // The count follows the user records, even after a mismatch was reported above.
    const bool created = AddFactorySubDevices(*this, HELIQ_CLSID_THERMOSTAT,
                                              static_cast<long>(rw->m_Heliq_ThermostatConfig.size()), kSource);
    BindSubDevices();
    if (created) BindDigIO(HELIQ_CLSID_THERMOSTAT);
}

void CHeliqDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    CHeliqRWConfig* rw = GetRWConfig();
    if (!rw) return;
    NameSubDevicesAfterRecords(m_SubDeviceSet, HELIQ_CLSID_THERMOSTAT, rw->m_Heliq_ThermostatConfig);
    // The station's temperature unit comes with the thermostat's user
    // record; one it left unset (0) keeps the device's.
    if (rw->m_Heliq_ThermostatConfig.empty()) return;
    // The first record speaks for the whole device; units in later records are not looked at.
    const long unit = rw->m_Heliq_ThermostatConfig.front().m_Units.GetTemperatureUnit();
    if (CHeliqROConfig* ro = GetROConfig(); ro && unit != 0) ro->m_nTUnit = unit;
}

// Returns a copy made under the lock, so callers can format it after the lock is released.
CString CHeliqDevice::SerialNumber() {
    CSingleLock lock(&m_Lock, TRUE);
    const CHeliqROConfig* ro = GetROConfig();
    return ro ? ro->GetSerialNumber() : CString();
}

bool CHeliqDevice::GetDeviceText(CSubDevice* sub, long value, CString& text) {
    switch (value) {
        case TEXT_TITLE: {
            const CString name = sub ? sub->GetName() : CString();
            // Without a subdevice, or with an unnamed one, the title is the runtime's.
            if (name.IsEmpty()) return CIndivisibleDevice::GetDeviceText(sub, value, text);
            text = TitleWithSerialNumber(name, SerialNumber());
            return true;
        }
        case TEXT_SERIAL:
        case TEXT_SERIAL_FRESH:
            text = ReadDeviceSerialNumber(*this, LoadModuleText(IDS_HELIQ_READ_ERROR));
            return true;
        case TEXT_CHANNEL: {
            CString model = LoadModuleText(IDS_HELIQ_MODEL_NAME), serialPart, channelPart, disabledPart;
            {
                // The block ends the lock before SerialNumber takes it for itself.
                CSingleLock lock(&m_Lock, TRUE);
                if (const CHeliqROConfig* ro = GetROConfig()) model = ro->GetDevName() + L"-" + ro->GetModel();
            }
            const CString serial = SerialNumber();
            // An unknown serial number leaves this part empty rather than showing a label without
            // a number.
            if (!serial.IsEmpty()) serialPart.Format(LoadModuleText(IDS_HELIQ_TEXT_SERIAL), serial.GetString());
            // Channels count from 0 inside and from 1 in the text: channel 0 reads as 1, as does a
            // call without a subdevice.
            channelPart.Format(LoadModuleText(IDS_HELIQ_TEXT_CHANNEL),
                               sub ? static_cast<int>(sub->GetChannelNo()) + 1 : 1);
            if (sub && !sub->IsEnabled()) disabledPart = LoadModuleText(IDS_HELIQ_TEXT_DISABLED);
            // The format resource must take four strings in this order.
            text.Format(LoadModuleText(IDS_HELIQ_TEXT_CHANNEL_FORMAT), model.GetString(), serialPart.GetString(),
                        channelPart.GetString(), disabledPart.GetString());
            return true;
        }
        case TEXT_NONE_1:
        case TEXT_NONE_2:
            // Refused here so that the default branch does not pass these two to the runtime.
            return false;
        default:
            return CIndivisibleDevice::GetDeviceText(sub, value, text);
    }
}
