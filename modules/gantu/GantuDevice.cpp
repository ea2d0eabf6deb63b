/*
 * Gives the station and the runtime their access to the pump's configurations, digital lines and
 * channels, and compares the pump's clock across connections. Line reads answer from the stored
 * images without asking the pump, while a write goes out through the embedded protocol. Creating
 * the channels first sizes the read-only records, then makes the subdevices, then binds names,
 * units and lines. For a new connection, BeginDeviceTimeRead has to run before NoteDeviceTime, and
 * JudgeDeviceTime after both; the three share two readings under their own lock.
 */
#include "GantuDevice.h"

#include "DeviceSerialNumber.h"
#include "FactorySubDevices.h"
#include "GantuClassIds.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LC/Gantu_LCSpecificMethod.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CGantuDevice";
// The station's channel title.
constexpr int kTitleText = 2;
}  // namespace

CGantuDevice::CGantuDevice() = default;

CGantuDevice::~CGantuDevice() = default;

void CGantuDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    m_bFirstPoll.store(true);
    m_bySimInputs.store(0);
    m_bySimOutput.store(0);
}

CGantuRWConfig* CGantuDevice::GetRWConfig() const { return dynamic_cast<CGantuRWConfig*>(m_pRWConfig); }

CGantuROConfig* CGantuDevice::GetROConfig() const { return dynamic_cast<CGantuROConfig*>(m_pROConfig); }

// One bit per line from bit 0 up: 0x07 covers indexes 0 to 2, the same range GetInputValue
// accepts. A null pointer still answers true.
bool CGantuDevice::GetInputMask(BYTE* mask) {
    if (mask) *mask = 0x07;
    return true;
}

bool CGantuDevice::GetOutputMask(BYTE* mask) {
    if (mask) *mask = 0x01;
    return true;
}

// Another index is refused before anything reaches the protocol; any nonzero value counts as on.
bool CGantuDevice::SetOutput(long index, BYTE value) {
    if (index != 0) return false;
    return m_Protocol.SetDigitalOutput(value != 0);
}

bool CGantuDevice::GetOutputValue(long index, BYTE* value) {
    if (!value || index != 0) return false;
    *value = static_cast<BYTE>(m_bySimOutput.load() & 1);
    return true;
}

// Moves the wanted line down to bit 0 and cuts off the rest: with an image of 0x05, indexes 0 and
// 2 give 1 and index 1 gives 0.
bool CGantuDevice::GetInputValue(long index, BYTE* value) {
    if (!value || index < 0 || index > 2) return false;
    *value = static_cast<BYTE>(m_bySimInputs.load() >> index & 1);
    return true;
}

bool CGantuDevice::KeepsRunningOnClose() {
    CSingleLock lock(&m_Lock, TRUE);
    const CGantuRWConfig* rw = GetRWConfig();
    return rw && rw->m_bKeepRunningOnClose != 0;
}

// -1 stands for a kind or configuration that cannot be answered, so it stays distinct from 0, an
// empty channel list.
long CGantuDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CGantuRWConfig* rw = GetRWConfig();
    if (!rw || !IsEqualGUID(kind, GANTU_CLSID_LC)) return -1;
    return static_cast<long>(rw->m_Gantu_LCConfig.size());
}

void CGantuDevice::GetConfiguredKinds(std::vector<GUID>& kinds) { kinds.push_back(GANTU_CLSID_LC); }

// Needs both configurations, no pipes and no subdevices yet; whichever is violated first is
// reported and ends the creation.
void CGantuDevice::CreateSubDevices() {
    CGantuRWConfig* rw = GetRWConfig();
    CGantuROConfig* ro = GetROConfig();
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"GetRWConfig()");
        return;
    }
    if (!ro) {
        KvoAssertFailed(kSource, __LINE__, L"GetROConfig()");
        return;
    }
    // The pump tells the same about every channel, and the user chooses how
    // many it has: the read-only records follow the user's count (kept where
    // they exist) instead of leaving a channel without its record.
    ro->m_Gantu_LCConfig.resize(rw->m_Gantu_LCConfig.size());
    if (GetPipesCount() != 0) {
        KvoAssertFailed(kSource, __LINE__, L"GetPipesCount() == 0");
        return;
    }
    if (m_SubDeviceSet.GetCount() != 0) {
        KvoAssertFailed(kSource, __LINE__, L"m_SubDeviceSet.GetCount() == 0");
        return;
    }
    const bool created = AddFactorySubDevices(*this, GANTU_CLSID_LC, static_cast<long>(rw->m_Gantu_LCConfig.size()),
                                              kSource);
    // Named however far the creation came.
    BindSubDevices();
    // The lines are bound only after the creation reported success; naming above does not depend
    // on it.
    if (created) BindDigIO(GANTU_CLSID_LC);
}

void CGantuDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    CGantuRWConfig* rw = GetRWConfig();
    if (!rw) return;
    NameSubDevicesAfterRecords(m_SubDeviceSet, GANTU_CLSID_LC, rw->m_Gantu_LCConfig);
    // The station's units come with the first channel's user record: they
    // are the units of the device's texts and the pressure unit new pump
    // methods start in. A unit the station left unset (0) keeps the
    // device's.
    if (rw->m_Gantu_LCConfig.empty()) return;
    const CUserUnits& units = rw->m_Gantu_LCConfig.front().m_Units;
    if (CGantuROConfig* ro = GetROConfig()) {
        if (units.GetFlowUnit() != 0) ro->m_nFlowUnit = units.GetFlowUnit();
        if (units.GetPressureUnit() != 0) ro->m_nPressUnit = units.GetPressureUnit();
    }
    // Runs without a read-only configuration too, and hands on an unset unit (0) as it is.
    CGantu_LCSpecificMethod::SetStationPressureUnit(units.GetPressureUnit());
}

// ---- a reconnected pump ------------------------------------------------------------------------------

void CGantuDevice::BeginDeviceTimeRead() {
    std::lock_guard g(m_DeviceTimeLock);
    if (m_LatestTime.seconds >= 0) m_ReferenceTime = m_LatestTime;
    m_LatestTime = CSubDevice::InstrumentSeconds{};
    m_nRestartVerdict.store(CSubDevice::INSTRUMENT_RESTART_UNKNOWN);
}

// With no earlier reading, the first one becomes its own reference, so the judgement has two
// values to compare.
void CGantuDevice::NoteDeviceTime(DWORD seconds, double nowMs) {
    std::lock_guard g(m_DeviceTimeLock);
    m_LatestTime = {static_cast<long long>(seconds), nowMs};
    if (m_ReferenceTime.seconds < 0) m_ReferenceTime = m_LatestTime;
}

// Both readings are compared under the lock, so a read that begins on another thread cannot
// exchange one of them midway.
long CGantuDevice::JudgeDeviceTime() const {
    std::lock_guard g(m_DeviceTimeLock);
    return CSubDevice::JudgeInstrumentSeconds(m_ReferenceTime, m_LatestTime);
}

bool CGantuDevice::GetInfoText(CSubDevice* sub, int kind, CString& text) {
    if (kind != kTitleText) return CIndivisibleDevice::GetInfoText(sub, kind, text);
    CSingleLock lock(&m_Lock, TRUE);
    const CGantuRWConfig* rw = GetRWConfig();
    const CGantuROConfig* ro = GetROConfig();
    if (!rw) return CIndivisibleDevice::GetInfoText(sub, kind, text);
    text = TitleWithSerialNumber(rw->m_strPumpName, ro ? ro->GetSerialNumber() : CString());
    return true;
}
