/*
 * Keeps the last known state of one collector and hands it out as copies taken under the status
 * lock, so that the polling thread can write while other threads read. Init puts an idle,
 * remote-controlled state in place until a poll replaces it. The subdevice comes from the module's
 * factory and is named from the configuration. Device time has a lock of its own, and the run
 * check asks the subdevices rather than the stored status.
 */
#include "PemraDevice.h"

#include "ControlModuleFactory.h"
#include "PemraClassIds.h"
#include "PemraRWConfig.h"
#include "Pemra_FRC.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

CPemraDevice::CPemraDevice() = default;

CPemraDevice::~CPemraDevice() = default;

// The base runs first, so the values set here are the last written. The block is replaced whole,
// which also returns the remembered mode to 0.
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

// One bit for each input: 0x07 is bits 0, 1 and 2. A null pointer is accepted and the answer is
// still true.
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

// Writes the record inside the block under one lock. Reading the block, changing it and setting it
// back would take the lock twice and could overwrite a mode stored in between.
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

// Both masks change under one lock, but the getters lock separately, so a reader that calls both
// may get errors and warnings of two different polls.
void CPemraDevice::SetMasks(const CBitMask64& errors, const CBitMask64& warnings) {
    CSingleLock lock(&m_StatusLock, TRUE);
    m_ErrorMask = errors;
    m_WarningMask = warnings;
}

// Works only on an empty set: a second call asserts and leaves the existing subdevice alone.
// Naming comes last because it works on the set the new subdevice has just joined.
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
    // The cast also gives null for a missing configuration, and the subdevices then keep the names
    // they have.
    const auto* rw = dynamic_cast<const CPemraRWConfig*>(m_pRWConfig);
    if (!rw) return;
    NameSubDevicesAfterRecords(m_SubDeviceSet, PEMRA_CLSID_FRC, rw->m_Pemra_FRCConfig);
}

// ---- a reconnected collector ---------------------------------------------------------------------

void CPemraDevice::NoteDeviceTime(DWORD seconds, double nowMs) {
    std::lock_guard g(m_DeviceTimeLock);
    m_LastDeviceTime = {static_cast<long long>(seconds), nowMs};
}

// Compares and replaces the reading under one lock. With 5000 s noted at 100000 ms, a reading at
// 160000 ms should be near 5060 s; 20 s lies far behind. A second call compares with this reading,
// so the caller must keep the verdict.
long CPemraDevice::JudgeDeviceTime(DWORD seconds, double nowMs) {
    std::lock_guard g(m_DeviceTimeLock);
    const CSubDevice::InstrumentSeconds now{static_cast<long long>(seconds), nowMs};
    // Behind or ahead of the host's clock: set again.
    const long verdict = CSubDevice::JudgeInstrumentSeconds(m_LastDeviceTime, now);
    m_LastDeviceTime = now;
    return verdict;
}

bool CPemraDevice::IsRunInProgress() const {
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        if (!sub) continue;
        if (sub->IsAnalysisRunning()) return true;
        // Past the run's end, the valve and tube commands still due are
        // the run's too.
        if (auto* frc = dynamic_cast<CPemra_FRC*>(sub); frc && frc->GetQueuedEventCount() > 0) return true;
    }
    return false;
}

