#include "Ubra_LC.h"

#include <limits>

#include "ControlCodes.h"
#include "UbraDevice.h"
#include "SubDeviceRecords.h"
#include "UbraPumpFields.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Ubra_LC\\Ubra_LC.cpp";
}  // namespace

CUbraDevice* CUbra_LC::GetUbraDevice() const { return dynamic_cast<CUbraDevice*>(GetDevice()); }

CUbra_LCState* CUbra_LC::GetUbraState() const { return dynamic_cast<CUbra_LCState*>(GetState()); }

CSubDeviceRWConfig* CUbra_LC::GetSubDeviceRWConfig() {
    CUbraDevice* device = GetUbraDevice();
    CUbraRWConfig* rw = device ? device->GetRWConfig() : nullptr;
    return rw ? SubDeviceRecordAt(rw->m_Ubra_LCConfig, GetChannelNo()) : nullptr;
}

CSubDeviceROConfig* CUbra_LC::GetSubDeviceROConfig() {
    CUbraDevice* device = GetUbraDevice();
    CUbraROConfig* ro = device ? device->GetROConfig() : nullptr;
    return ro ? SubDeviceRecordAt(ro->m_Ubra_LCConfig, GetChannelNo()) : nullptr;
}

bool CUbra_LC::IsAuxiliaryPump() {
    CUbraDevice* device = GetUbraDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"GetSubDeviceRWConfig()");
        return false;
    }
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    const auto* record = dynamic_cast<const CUbra_LCRWConfig*>(GetSubDeviceRWConfig());
    if (!record) {
        KvoAssertFailed(kSource, __LINE__, L"GetSubDeviceRWConfig()");
        return false;
    }
    return record->m_bAuxiliaryPump != 0;
}

bool CUbra_LC::QueryFlag(long code) {
    CUbraDevice* device = GetUbraDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return false;
    }
    switch (code) {
    case QUERY_AUX_OPTION:
    case QUERY_AUX_PUMP:
        return IsAuxiliaryPump();
    case QUERY_AUX_MONITOR: {
        bool monitor = false;
        {
            CSingleLock lock(&device->GetDeviceLock(), TRUE);
            const CUbraRWConfig* rw = device->GetRWConfig();
            monitor = rw && rw->m_bAuxMonitor != 0;
        }
        return monitor || IsAuxiliaryPump();
    }
    case QUERY_RESERVED:
        return false;
    default:
        return CLCSubDevice::QueryFlag(code);
    }
}

bool CUbra_LC::Start(long code) {
    if (code == CONTROL_INIT_RUN) {
        // Until the next poll nothing is known of the pump: the largest value
        // marked as not measured, never a stale reading.
        constexpr double unknown = std::numeric_limits<double>::max();
        if (CUbra_LCState* state = GetUbraState()) state->SetFlowAndPressure(unknown, false, unknown, false);
    }
    return CLCSubDevice::Start(code);
}

bool CUbra_LC::OnInstrumentClose() {
    CUbraDevice* device = GetUbraDevice();
    CUbra_LCState* state = GetUbraState();
    if (!device || !state) {
        KvoAssertFailed(kSource, __LINE__, L"GetState()");
        return false;
    }
    state->SetKeepRunning(device->KeepsRunningOnClose());
    const bool ok = CLCSubDevice::OnInstrumentClose();
    state->SetKeepRunning(false);
    return ok;
}

void CUbra_LC::SetRunFlag(bool running) {
    if (CUbra_LCState* state = GetUbraState()) state->SetExtraFlag(running);
}

void CUbra_LC::OnRunStart() {
    SetRunFlag(true);
    CLCSubDevice::OnRunStart();
}

void CUbra_LC::OnRunEnd() {
    SetRunFlag(false);
    CLCSubDevice::OnRunEnd();
}

void CUbra_LC::OnRunStop() {
    SetRunFlag(false);
    CLCSubDevice::OnRunStop();
}

// A run that ends by abort or cancel ends as well: the pump must not stay
// busy for the station after it.
void CUbra_LC::OnRunAbort() {
    SetRunFlag(false);
    CLCSubDevice::OnRunAbort();
}

void CUbra_LC::OnRunCancel() {
    SetRunFlag(false);
    CLCSubDevice::OnRunCancel();
}

bool CUbra_LC::ActivateMethod(CBasePoolMethod* method, bool flag) {
    if (IsAuxiliaryPump() && !flag) {
        CBasePoolMethod* pool = method ? method : GetCurrentMethod();
        if (!pool) {
            KvoAssertFailed(kSource, __LINE__, L"p");
            return false;
        }
        auto* fields = dynamic_cast<IUbraPumpFields*>(pool);
        if (!fields) {
            KvoAssertFailed(kSource, __LINE__, L"s");
            return false;
        }
        SetAuxiliaryPumpFlow(fields->GetUbraPumpFields().AuxInitFlow);
    }
    return CLCSubDevice::ActivateMethod(method, flag);
}
