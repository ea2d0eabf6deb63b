/*
 * Builds one pump subdevice for each user record and answers the station's questions about the
 * device. The user configuration decides how many pumps there are, while the read-only
 * configuration supplies model and serial number. CreateSubDevices makes the pumps, names them
 * through BindSubDevices and then binds the digital input. Text requests arrive at GetDeviceText,
 * which calls itself for the serial number and passes unknown codes to the base class. The device
 * lock is held only while a configuration is read or pumps are named.
 */
#include "UbraDevice.h"

#include "DeviceSerialNumber.h"
#include "FactorySubDevices.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "UbraClassIds.h"
#include "UbraModelTable.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "ModuleText.h"
#include "kvobase.h"
#include "ubra_texts.h"

namespace {

constexpr LPCTSTR kSource = L"CUbraDevice";

// The station's item codes of the device texts.
enum : long {
    TEXT_TITLE = 2,
    TEXT_NAME_FIRST = 5,
    TEXT_NAME_LAST = 7,
    TEXT_NAME2_FIRST = 10,
    TEXT_NAME2_LAST = 12,
    TEXT_SERIAL = 14,
    TEXT_SERIAL_FRESH = 15,
    TEXT_CHANNEL = 118,
    TEXT_KEPT_FIRST = 319,
    TEXT_KEPT_LAST = 322,
    TEXT_VENDOR = 10000,
};

}  // namespace

CUbraDevice::CUbraDevice() = default;

CUbraDevice::~CUbraDevice() = default;

// The base initialisation runs first; the cycle set after it is the one that stays.
void CUbraDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    m_nSimState.store(0);
    m_dSimFlow.store(0.0);
    m_nCycle = kCycleMs;
}

CUbraRWConfig* CUbraDevice::GetRWConfig() const { return dynamic_cast<CUbraRWConfig*>(m_pRWConfig); }

CUbraROConfig* CUbraDevice::GetROConfig() const { return dynamic_cast<CUbraROConfig*>(m_pROConfig); }

bool CUbraDevice::KeepsRunningOnClose() {
    CSingleLock lock(&m_Lock, TRUE);
    const CUbraRWConfig* rw = GetRWConfig();
    return rw && rw->m_bKeepLCRunningOnInstrumentClose != 0;
}

bool CUbraDevice::GetInputMask(BYTE* mask) {
    // Bit 0 stands for input 0, the one index OnInputChanged lets through.
    if (mask) *mask = 0x01;
    return true;
}

void CUbraDevice::OnInputChanged(int index, bool state) {
    if (index == 0) CIndivisibleDevice::OnInputChanged(0, state);
}

long CUbraDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CUbraRWConfig* rw = GetRWConfig();
    // -1 means that the kind is foreign or no configuration exists, as distinct from 0 for a
    // configuration without pumps.
    if (!rw || !IsEqualGUID(kind, UBRA_CLSID_LC)) return -1;
    return static_cast<long>(rw->m_Ubra_LCConfig.size());
}

void CUbraDevice::GetConfiguredKinds(std::vector<GUID>& kinds) { kinds.push_back(UBRA_CLSID_LC); }

void CUbraDevice::CreateSubDevices() {
    CUbraRWConfig* rw = GetRWConfig();
    CUbraROConfig* ro = GetROConfig();
    if (!MayCreateSubDevices(*this, rw, ro, kSource)) return;
    // A pump past the read-only records still works: it finds no record of
    // its own there (CUbra_LC::GetSubDeviceROConfig answers null).
    if (rw->m_Ubra_LCConfig.size() != ro->m_Ubra_LCConfig.size())
        KvoAssertFailed(kSource, __LINE__,
                        L"GetRWConfig()->m_Ubra_LCConfig.size()==GetROConfig()->m_Ubra_LCConfig.size()");
    // Each pump reaches its records through its channel number
    // (CUbra_LC::GetSubDeviceRWConfig).
    const bool created =
        AddFactorySubDevices(*this, UBRA_CLSID_LC, static_cast<long>(rw->m_Ubra_LCConfig.size()), kSource);
    // Named however far the creation came: the station shows a pump by its name.
    BindSubDevices();
    // After a partial creation the pumps made so far keep their names, but the digital input is
    // not bound.
    if (!created) return;
    if (GetPipesCount() != 0) KvoAssertFailed(kSource, __LINE__, L"GetPipesCount() == 0");
    BindDigIO(UBRA_CLSID_LC);
}

void CUbraDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    if (CUbraRWConfig* rw = GetRWConfig())
        NameSubDevicesAfterRecords(m_SubDeviceSet, UBRA_CLSID_LC, rw->m_Ubra_LCConfig);
}

bool CUbraDevice::GetDeviceName(CString& text) {
    CString vendor;
    // The vendor text wins when it is there and not empty. The result is true even when both texts
    // are empty, so callers check the text itself.
    if (GetText(nullptr, TEXT_VENDOR, vendor) && !vendor.IsEmpty())
        text = vendor;
    else
        text = LoadModuleText(IDS_UBRA_MODEL_NAME, L"");
    return true;
}

CString CUbraDevice::SerialNumber() {
    CSingleLock lock(&m_Lock, TRUE);
    const CUbraROConfig* ro = GetROConfig();
    return ro ? ro->GetSerialNumber() : CString();
}

bool CUbraDevice::GetDeviceText(CSubDevice* sub, long value, CString& text) {
    // Both ranges give device name, space, pump name; without a device name the pump name stands
    // alone, and without a subdevice the second part is empty.
    if ((value >= TEXT_NAME_FIRST && value <= TEXT_NAME_LAST) ||
        (value >= TEXT_NAME2_FIRST && value <= TEXT_NAME2_LAST)) {
        CString device;
        GetDeviceName(device);
        const CString name = sub ? sub->GetName() : CString();
        text = device.IsEmpty() ? name : device + L" " + name;
        return true;
    }
    // Success with the text untouched leaves the caller's own text in place.
    if (value >= TEXT_KEPT_FIRST && value <= TEXT_KEPT_LAST) return true;
    switch (value) {
    case TEXT_TITLE: {
        CString model;
        {
            // The lock covers only the copy of the model name and is released before the serial
            // number is asked for.
            CSingleLock lock(&m_Lock, TRUE);
            if (const CUbraROConfig* ro = GetROConfig()) model = ro->GetDevName();
        }
        if (model.IsEmpty()) return CIndivisibleDevice::GetDeviceText(sub, value, text);
        CString serial;
        GetDeviceText(sub, TEXT_SERIAL, serial);
        text = TitleWithSerialNumber(model, serial);
        return true;
    }
    case TEXT_SERIAL:
    case TEXT_SERIAL_FRESH:
        text = ReadDeviceSerialNumber(*this, LoadModuleText(IDS_UBRA_READ_ERROR, L""));
        return true;
    case TEXT_CHANNEL: {
        CString model = LoadModuleText(IDS_UBRA_MODEL_NAME, L""), serialPart, channelPart, disabledPart;
        {
            CSingleLock lock(&m_Lock, TRUE);
            // With a read-only configuration its model name replaces the general one loaded above.
            if (const CUbraROConfig* ro = GetROConfig()) model = ::GetModelName(ro->GetModel());
        }
        CString serial;
        GetDeviceText(sub, TEXT_SERIAL, serial);
        if (!serial.IsEmpty()) serialPart.Format(LoadModuleText(IDS_UBRA_ITEM_SERIAL, L""), serial.GetString());
        // Channels count from zero inside and from one in the text, so channel 0 is shown as 1;
        // without a subdevice it is also 1.
        const int channel = sub ? static_cast<int>(sub->GetChannelNo()) + 1 : 1;
        channelPart.Format(LoadModuleText(IDS_UBRA_ITEM_CHANNEL, L""), channel);
        if (sub && !sub->IsEnabled()) disabledPart = LoadModuleText(IDS_UBRA_ITEM_DISABLED, L"");
        text.Format(LoadModuleText(IDS_UBRA_ITEM_FORMAT, L""), model.GetString(), serialPart.GetString(),
                    channelPart.GetString(), disabledPart.GetString());
        return true;
    }
    default:
        return CIndivisibleDevice::GetDeviceText(sub, value, text);
    }
}
