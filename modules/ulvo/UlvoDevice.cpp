/*
 * Builds the detector channels from two parallel lists of configuration records and answers the
 * station's questions about names, serial number and identification. CreateSubDevices makes the
 * channels, then leaves the names to BindSubDevices and the digital lines to BindDigIO. The
 * channel number ties these steps together: it selects the user record a channel is named from, so
 * it has to match the order of creation. Loading a configuration goes through m_Protocol, and
 * m_bIdentified keeps the outcome for other threads.
 */
#include "UlvoDevice.h"

#include <algorithm>

#include "ControlModuleFactory.h"
#include "DeviceSerialNumber.h"
#include "FactorySubDevices.h"
#include "ModuleText.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "UlvoClassIds.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "afxmt.h"
#include "kvobase.h"
#include "ulvo_device_ids.h"
#include "ulvo_print_ids.h"

namespace {

constexpr LPCTSTR kSource = L"CUlvoDevice";

}  // namespace

// The protocol gets the device's address while the device is still being constructed; the base
// classes and m_bIdentified, declared before m_Protocol, already exist by then.
CUlvoDevice::CUlvoDevice() : m_Protocol(this) {}

CUlvoDevice::~CUlvoDevice() = default;

// The base class runs first, so the cycle set here stands whatever the base put there.
void CUlvoDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    m_nCycle = 100;
    RequestOutputRefresh();
}

// Null both when no configuration is set and when the one set is of another class, so callers must
// test the result.
CUlvoRWConfig* CUlvoDevice::GetRWConfig() const { return dynamic_cast<CUlvoRWConfig*>(m_pRWConfig); }

CUlvoROConfig* CUlvoDevice::GetROConfig() const { return dynamic_cast<CUlvoROConfig*>(m_pROConfig); }

// ---- subdevices ------------------------------------------------------------------------------

long CUlvoDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CUlvoRWConfig* rw = GetRWConfig();
    CUlvoROConfig* ro = GetROConfig();
    // -1 means "no answer" (a configuration is missing or the kind is not the detector), as
    // distinct from 0, a configuration without detector records.
    if (!rw || !ro || !IsEqualGUID(kind, ULVO_CLSID_DETECTOR)) return -1;
    // The same cut as in CreateSubDevices, so that the count agrees with the channels made: 3 user
    // records and 2 read-only ones give 2.
    return static_cast<long>(std::min(rw->m_Ulvo_DetectorConfig.size(), ro->m_Ulvo_DetectorConfig.size()));
}

void CUlvoDevice::GetConfiguredKinds(std::vector<GUID>& kinds) { kinds.push_back(ULVO_CLSID_DETECTOR); }

void CUlvoDevice::CreateSubDevices() {
    CUlvoRWConfig* rw = GetRWConfig();
    CUlvoROConfig* ro = GetROConfig();
    if (!MayCreateSubDevices(*this, rw, ro, kSource)) return;
    IControlModuleFactory* factory = GetFactory();
    if (!factory) {
        KvoAssertFailed(kSource, __LINE__, L"pFactory");
        return;
    }
    // Unequal counts are reported, but the records that do pair up still get their channels.
    const size_t rwRecords = rw->m_Ulvo_DetectorConfig.size(), roRecords = ro->m_Ulvo_DetectorConfig.size();
    if (rwRecords != roRecords)
        KvoAssertFailed(kSource, __LINE__,
                        L"GetRWConfig()->m_Ulvo_DetectorConfig.size()==GetROConfig()->m_Ulvo_DetectorConfig.size()");
    // A user record without a read-only record gets no channel: a channel
    // must never look past its configuration.
    const long channels = static_cast<long>(std::min(rwRecords, roRecords));
    bool created = true;
    for (long i = 0; i < channels; ++i) {
        CSubDevice* sub = factory->CreateSubDevice(this, ULVO_CLSID_DETECTOR);
        if (!sub) {
            KvoAssertFailed(kSource, __LINE__, L"pSubDevice");
            created = false;
            break;
        }
        m_SubDeviceSet.Add(sub);
        // BindSubDevices looks the name up by channel number, so a number that differs from the
        // record index would give the channel another record's name. The channel is already in the
        // set at this point and stays there.
        if (i != sub->GetChannelNo()) {
            KvoAssertFailed(kSource, __LINE__, L"i==nChannelNo");
            created = false;
            break;
        }
    }
    // Named however far the creation came.
    BindSubDevices();
    // After a partial creation the digital lines stay unbound and the link is left as it is.
    if (!created) return;
    BindDigIO(ULVO_CLSID_DETECTOR);
    if (GetPipesCount() != 0) KvoAssertFailed(kSource, __LINE__, L"GetPipesCount() == 0");
    // Callers hold the device lock here: only a running link is stopped.
    if (IsRunning()) StopCommunication();
}

void CUlvoDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    CUlvoRWConfig* rw = GetRWConfig();
    if (!rw) return;
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        // A null entry yields a null kind, which fails the test below before `sub` is used.
        const GUID* kind = sub ? sub->GetCLSID() : nullptr;
        CString name;
        if (kind && IsEqualGUID(*kind, ULVO_CLSID_DETECTOR) &&
            SubDeviceRecordName(rw->m_Ulvo_DetectorConfig, sub->GetChannelNo(), name))
            sub->SetName(name);
    }
}

// ---- identification --------------------------------------------------------------------------

bool CUlvoDevice::LoadROConfig(CROConfig* config) {
    // The runtime's part accepts the configuration; reading it is the
    // protocol's identification.
    const bool result = CIndivisibleDevice::LoadROConfig(config) && m_Protocol.Connect(config);
    // Loading any other configuration object leaves the flag alone, while a failed load of the
    // device's own one clears it. When the runtime's part refuses, Connect is not called and the
    // result is false.
    if (config && config == m_pROConfig) m_bIdentified.store(result);
    return result;
}

// ---- texts -----------------------------------------------------------------------------------

bool CUlvoDevice::GetModelName(CString& text) {
    // Asked with an empty text: a non-empty one would be taken as the
    // station handing its title in.
    CString title;
    if (GetText(nullptr, 10000, title) && !title.IsEmpty())
        text = title;
    else
        text = LoadModuleText(IDS_ULVO_MODEL_NAME, L"Ulvo");
    // True in either case, because the module's own name stands in when the station has none.
    return true;
}

CString CUlvoDevice::GetSerialText() {
    return ReadDeviceSerialNumber(*this, LoadModuleText(IDS_ULVO_SERIAL_ERROR, L"Error"));
}

bool CUlvoDevice::GetInfoText(CSubDevice* sub, int kind, CString& text) {
    switch (kind) {
        case 2: {
            const CString name = sub ? sub->GetName() : CString();
            // Without a channel, or with an unnamed one, the runtime's own text is used instead of
            // a title that would hold just the serial number.
            if (name.IsEmpty()) return CIndivisibleDevice::GetInfoText(sub, kind, text);
            text = TitleWithSerialNumber(name, GetSerialText());
            return true;
        }
        case 5:
        case 6:
        case 7:
        case 10:
        case 11:
        case 12: {
            // The model name goes into the caller's text first and the channel name follows after
            // a space: "Ulvo" and "Detector 1" give "Ulvo Detector 1".
            GetModelName(text);
            const CString name = sub ? sub->GetName() : CString();
            if (text.IsEmpty())
                text = name;
            else
                text += L" " + name;
            return true;
        }
        case 14:
        case 15:
            text = GetSerialText();
            return true;
        case 118: {
            CString device;
            {
                // The inner braces end the lock once the model text is copied, so the serial
                // number below is read without this lock.
                CSingleLock lock(&m_Lock, TRUE);
                if (CUlvoROConfig* ro = GetROConfig())
                    device = ro->GetDeviceModelText();
                else
                    device = LoadModuleText(IDS_ULVO_MODEL_NAME, L"Ulvo");
            }
            CString serialPart, channelPart, disabledPart;
            const CString serial = GetSerialText();
            if (!serial.IsEmpty())
                serialPart.Format(LoadModuleText(IDS_ULVO_INFO_SERIAL, L", SN %s"), serial.GetString());
            // Without a subdevice there is no channel to name.
            if (sub) {
                // Channel numbers count from 0 inside the program and from 1 in the text. With the
                // fallback texts, a disabled channel 0 of model "Ulvo" with serial 123 reads
                // "Ulvo, SN 123, Channel 1, Disabled".
                channelPart.Format(LoadModuleText(IDS_ULVO_INFO_CHANNEL, L", Channel %i"),
                                   static_cast<int>(sub->GetChannelNo() + 1));
                if (!sub->IsEnabled()) disabledPart = LoadModuleText(IDS_ULVO_INFO_DISABLED, L", Disabled");
            }
            text.Format(LoadModuleText(IDS_ULVO_INFO_FORMAT, L"%s%s%s%s"), device.GetString(),
                        serialPart.GetString(), channelPart.GetString(), disabledPart.GetString());
            return true;
        }
        // Refused outright, with `text` untouched, instead of being passed on to the runtime as
        // other kinds are.
        case 10021:
        case 10037:
            return false;
        default:
            return CIndivisibleDevice::GetInfoText(sub, kind, text);
    }
}
