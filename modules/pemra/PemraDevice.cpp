#include "PemraDevice.h"

#include "ControlModuleFactory.h"
#include "PemraClassIds.h"
#include "PemraRWConfig.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

CPemraDevice::CPemraDevice() = default;

CPemraDevice::~CPemraDevice() = default;

void CPemraDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    m_nDeviceProperty = kDeviceProperty;
    PEMRA_STATUS_BLOCK block;
    block.Status.State = PEMRA_STATE_IDLE;
    block.Status.Reserved45 = PEMRA_MODE_REMOTE;
    block.ReportInputs = true;
    SetStatusBlock(block);
    m_bFirstPoll.store(true);
}

bool CPemraDevice::GetInputMask(BYTE* mask) {
    if (mask) *mask = 0x07;
    return true;
}

bool CPemraDevice::GetOutputMask(BYTE* mask) {
    if (mask) *mask = 0x01;
    return true;
}

PEMRA_STATUS_BLOCK CPemraDevice::GetStatusBlock() const {
    CSingleLock lock(&m_StatusLock, TRUE);
    return m_StatusBlock;
}

void CPemraDevice::SetStatusBlock(const PEMRA_STATUS_BLOCK& block) {
    CSingleLock lock(&m_StatusLock, TRUE);
    m_StatusBlock = block;
}

void CPemraDevice::SetStatus(const PEMRA_STATUS& status) {
    CSingleLock lock(&m_StatusLock, TRUE);
    m_StatusBlock.Status = status;
}

void CPemraDevice::SetRememberedMode(int mode) {
    CSingleLock lock(&m_StatusLock, TRUE);
    m_StatusBlock.RememberedMode = mode;
}

CBitMask64 CPemraDevice::GetErrorMask() const {
    CSingleLock lock(&m_StatusLock, TRUE);
    return m_ErrorMask;
}

CBitMask64 CPemraDevice::GetWarningMask() const {
    CSingleLock lock(&m_StatusLock, TRUE);
    return m_WarningMask;
}

void CPemraDevice::SetMasks(const CBitMask64& errors, const CBitMask64& warnings) {
    CSingleLock lock(&m_StatusLock, TRUE);
    m_ErrorMask = errors;
    m_WarningMask = warnings;
}

void CPemraDevice::CreateSubDevices() {
    if (m_SubDeviceSet.GetCount() != 0) {
        KvoAssertFailed(__FILE__, __LINE__, "m_SubDeviceSet.GetCount() == 0");
        return;
    }
    IControlModuleFactory* factory = GetFactory();
    if (!factory) {
        KvoAssertFailed(__FILE__, __LINE__, "pFactory");
        return;
    }
    CSubDevice* sub = factory->CreateSubDevice(this, PEMRA_CLSID_FRC);
    if (!sub) {
        KvoAssertFailed(__FILE__, __LINE__, "pSubDevice");
        return;
    }
    m_SubDeviceSet.Add(sub);
    BindSubDevices();
}

void CPemraDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    const auto* rw = dynamic_cast<const CPemraRWConfig*>(m_pRWConfig);
    if (!rw) return;
    NameSubDevicesAfterRecords(m_SubDeviceSet, PEMRA_CLSID_FRC, rw->m_Pemra_FRCConfig);
}

// ---- a reconnected collector ---------------------------------------------------------------------

namespace {
// Whole seconds on both reads: a counter that went on lags the host's clock
// by less than two of them; over a long time the two clocks drift apart by
// far less than a thousandth.
constexpr double kRoundingSeconds = 2.0;
constexpr double kDriftPerSecond = 0.001;
}  // namespace

void CPemraDevice::NoteDeviceTime(DWORD seconds, double nowMs) {
    std::lock_guard g(m_DeviceTimeLock);
    m_LastDeviceTime = {static_cast<long long>(seconds), nowMs};
}

long CPemraDevice::JudgeDeviceTime(DWORD seconds, double nowMs) {
    std::lock_guard g(m_DeviceTimeLock);
    const DeviceTime now{static_cast<long long>(seconds), nowMs};
    const long verdict = JudgeDeviceTime(m_LastDeviceTime, now);
    m_LastDeviceTime = now;
    return verdict;
}

long CPemraDevice::JudgeDeviceTime(const DeviceTime& before, const DeviceTime& now) {
    if (before.seconds < 0 || now.seconds < 0) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const double counted = static_cast<double>(now.seconds - before.seconds);
    const double passed = (now.ms - before.ms) / 1000.0;
    if (counted < 0.0 || counted + kRoundingSeconds + kDriftPerSecond * passed < passed)
        return CSubDevice::INSTRUMENT_RESTARTED;
    return CSubDevice::INSTRUMENT_KEPT_STATE;
}
