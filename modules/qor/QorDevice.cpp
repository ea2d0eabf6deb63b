#include "QorDevice.h"

#include <algorithm>

#include "ControlModuleFactory.h"
#include "FactorySubDevices.h"
#include "HiResTimer.h"
#include "QorClassIds.h"
#include "QorModel.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorTexts.h"
#include "QorTimeConstants.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "afxmt.h"
#include "kvobase.h"
#include "qor_device.h"

namespace {

// The Qor kinds, in the order the device creates them: how many the user
// configuration asks for and the records each is bound to.
struct QorKind {
    const GUID* clsid;
    long (*count)(const CQorRWConfig&);
    size_t (*rwRecords)(const CQorRWConfig&);
    size_t (*roRecords)(const CQorROConfig&);
    // The name of the channel's record (false for a channel past them).
    bool (*name)(const CQorRWConfig&, long channel, CString& name);
    const char* sizesDiffer;
    const char* tooMany;
};

const QorKind kKinds[] = {
    {&QOR_CLSID_DETECTOR, [](const CQorRWConfig& rw) { return rw.m_nChannels; },
     [](const CQorRWConfig& rw) { return rw.m_Qor_DetectorConfig.size(); },
     [](const CQorROConfig& ro) { return ro.m_Qor_DetectorConfig.size(); },
     [](const CQorRWConfig& rw, long channel, CString& name) {
         return SubDeviceRecordName(rw.m_Qor_DetectorConfig, channel, name);
     },
     "pRWconfig->m_Qor_DetectorConfig.size() == pROconfig->m_Qor_DetectorConfig.size()",
     "n<=GetROConfig()->m_Qor_DetectorConfig.size()"},
    {&QOR_CLSID_PDADETECTOR, [](const CQorRWConfig& rw) { return rw.m_bEnablePDA ? 1L : 0L; },
     [](const CQorRWConfig& rw) { return rw.m_Qor_PDADetectorConfig.size(); },
     [](const CQorROConfig& ro) { return ro.m_Qor_PDADetectorConfig.size(); },
     [](const CQorRWConfig& rw, long channel, CString& name) {
         return SubDeviceRecordName(rw.m_Qor_PDADetectorConfig, channel, name);
     },
     "pRWconfig->m_Qor_PDADetectorConfig.size() == pROconfig->m_Qor_PDADetectorConfig.size()",
     "n<=GetROConfig()->m_Qor_PDADetectorConfig.size()"},
};

}  // namespace

CQorDevice::CQorDevice() : m_Protocol(this) {}
CQorDevice::~CQorDevice() = default;

void CQorDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    m_nCycle = 200;
    m_Record.m_bExtended = true;
    m_Record.m_bSeries18 = false;
    m_Record.m_bFix = false;
    m_Record.m_bZet = false;
    m_Record.m_nChannelCount = 4;
    m_Record.m_bStreaming = false;
    m_Record.m_bFirstStatus = true;
    m_Record.m_nNextPage = 0;
    m_Record.m_nState = 0;
    m_Record.m_nPollCounter = 0;
    m_Record.m_nAutozeroRetry = 0;
    const double now = GetHiResTimeMs();
    m_Record.m_dLastLineTime = now;
    m_Record.m_nCountAtLastRate = 0;
    m_Record.m_dLastRateTime = now;
    m_Record.m_dLineRate = 0.0;
    m_Record.m_Stream.Reset(GetQorInitialTimeConstWeight());
    m_Record.m_Stream.SetSeries18(false);
    m_Record.m_Stream.SetChannelCount(4);
}

CQorRWConfig* CQorDevice::GetRWConfig() const { return dynamic_cast<CQorRWConfig*>(m_pRWConfig); }

CQorROConfig* CQorDevice::GetROConfig() const { return dynamic_cast<CQorROConfig*>(m_pROConfig); }

void CQorDevice::CreateSubDevices() {
    CQorRWConfig* rw = GetRWConfig();
    CQorROConfig* ro = GetROConfig();
    IControlModuleFactory* factory = RecordBoundChannelFactory(*this, rw, ro, "pRWconfig", "pROconfig", __FILE__);
    if (!factory) return;
    if (rw->m_nChannels <= 0) KvoAssertFailed(__FILE__, __LINE__, "n>0");
    // Every kind in turn; false when a channel could not be made as counted
    // (nothing further is made then).
    auto createChannels = [&] {
        for (const QorKind& kind : kKinds)
            if (!AddRecordBoundChannels(*this, *factory, *kind.clsid,
                                        {kind.count(*rw), kind.rwRecords(*rw), kind.roRecords(*ro), kind.sizesDiffer,
                                         kind.tooMany},
                                        "i == nChannelNo", __FILE__))
                return false;
        return true;
    };
    const bool created = createChannels();
    // Bound to their records however far the creation came.
    BindSubDevices();
    if (!created) return;
    if (GetPipesCount() != 0) KvoAssertFailed(__FILE__, __LINE__, "GetPipesCount() == 0");
    // Callers hold the device lock here: only a running link is stopped.
    if (IsRunning()) StopCommunication();
}

void CQorDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    CQorRWConfig* rw = GetRWConfig();
    if (!rw) return;
    // The poll and the link read these from the record, not from the user
    // configuration the station's thread may be changing; a configuration
    // applied to a device that has its channels comes this way too.
    m_Record.m_bPdaEnabled = rw->m_bEnablePDA;
    m_Record.m_bUseDigitalInputs = rw->m_bUseDID;
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        const GUID* clsid = sub ? sub->GetCLSID() : nullptr;
        if (!clsid) continue;
        for (const QorKind& kind : kKinds) {
            CString name;
            if (IsEqualGUID(*clsid, *kind.clsid) && kind.name(*rw, sub->GetChannelNo(), name)) sub->SetName(name);
        }
    }
}

long CQorDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CSingleLock lock(&m_Lock, TRUE);
    CQorRWConfig* rw = GetRWConfig();
    if (!rw) return -1;
    for (const QorKind& k : kKinds)
        if (IsEqualGUID(kind, *k.clsid)) return std::max(k.count(*rw), 0L);
    return -1;
}

void CQorDevice::GetConfiguredKinds(std::vector<GUID>& kinds) {
    for (const QorKind& kind : kKinds) kinds.push_back(*kind.clsid);
}

bool CQorDevice::LoadROConfig(CROConfig* config) {
    const bool ok = CIndivisibleDevice::LoadROConfig(config);
    if (config == m_pROConfig) m_bROValid.store(ok);
    return ok;
}

bool CQorDevice::DigitalMask(bool inputs, BYTE* mask) {
    if (!mask) return false;
    CSingleLock lock(&m_Lock, TRUE);
    CQorRWConfig* rw = GetRWConfig();
    CQorROConfig* ro = GetROConfig();
    if (!KVO_ASSERT(rw != nullptr) || !KVO_ASSERT(ro != nullptr)) return false;
    // Series-18 instruments have two inputs and two outputs; the others
    // have the serial line's CTS and DSR as inputs when the user uses them.
    const bool present = IsSeries18Model(ro->m_strDevName) || (inputs && rw->m_bUseDID);
    *mask = present ? 3 : 0;
    return present;
}

bool CQorDevice::GetInputMask(BYTE* mask) { return DigitalMask(true, mask); }

bool CQorDevice::GetOutputMask(BYTE* mask) { return DigitalMask(false, mask); }

CString CQorDevice::GetSerialText() {
    CString serial;
    if (!IsFreshReadNeeded()) {
        CSingleLock lock(&m_Lock, TRUE);
        CQorRWConfig* rw = GetRWConfig();
        CQorROConfig* ro = GetROConfig();
        if (rw) serial = rw->m_strTestSN;
        if (serial.IsEmpty() && ro) serial = ro->m_strSerialNumber;
    } else if (OpenForRead() == 0 || (!m_bROValid.load() && !LoadROConfig(m_pROConfig))) {
        // The instrument cannot be asked: the serial number the user gave.
        CloseForRead(0);
        CSingleLock lock(&m_Lock, TRUE);
        if (CQorRWConfig* rw = GetRWConfig()) serial = rw->m_strTestSN;
    } else {
        CloseForRead(0);
        CSingleLock lock(&m_Lock, TRUE);
        CQorROConfig* ro = GetROConfig();
        CQorRWConfig* rw = GetRWConfig();
        if (ro) serial = ro->m_strSerialNumber;
        if (serial.IsEmpty() && rw) serial = rw->m_strTestSN;
    }
    if (serial.IsEmpty()) serial = LoadQorString(IDS_QOR_SERIAL_ERROR);
    return serial;
}

bool CQorDevice::GetInfoText(CSubDevice* sub, int kind, CString& text) {
    switch (kind) {
        case 14:
        case 15:
            text = GetSerialText();
            return true;
        case 118: {
            CString name;
            {
                CSingleLock lock(&m_Lock, TRUE);
                CQorROConfig* ro = GetROConfig();
                name = ro ? ro->GetDisplayName(false) : LoadQorString(IDS_QOR_MODEL_NAME);
            }
            CString serialPart, channelPart;
            const CString serial = GetSerialText();
            if (!serial.IsEmpty()) serialPart.Format(LoadQorString(IDS_QOR_INFO_SERIAL), serial.GetString());
            // Without a subdevice there is no channel to name.
            if (sub)
                channelPart.Format(LoadQorString(IDS_QOR_INFO_CHANNEL), static_cast<int>(sub->GetChannelNo() + 1));
            text.Format(LoadQorString(IDS_QOR_INFO_FORMAT), name.GetString(), serialPart.GetString(),
                        channelPart.GetString());
            return true;
        }
        case 10021:
        case 10037:
            return false;
        default:
            return CIndivisibleDevice::GetInfoText(sub, kind, text);
    }
}
