#include "Qor_PDADetectorProtocol.h"

#include <cstdlib>

#include "CtrlApp.h"
#include "Device.h"
#include "QorCommonDetectorMethod.h"
#include "QorDeviceRecord.h"
#include "QorROConfig.h"
#include "QorTexts.h"
#include "Qor_PDADetectorState.h"
#include "SubDevice.h"
#include "kvobase.h"

CQor_PDADetectorProtocol::CQor_PDADetectorProtocol(CSubDevice* subDevice) : CDetectorProtocol(subDevice) {}
CQor_PDADetectorProtocol::~CQor_PDADetectorProtocol() = default;

bool CQor_PDADetectorProtocol::IsActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsActive();
}

bool CQor_PDADetectorProtocol::IsSkipped(bool master) const {
    CSubDevice* sub = GetSubDevice();
    return !master && sub && sub->m_pDevice && sub->m_pDevice->IsIndivisible();
}

bool CQor_PDADetectorProtocol::Placeholder() {
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    SendAndWait(0, 500, 0);
    return false;
}

CQorCommonDetectorMethod* CQor_PDADetectorProtocol::Common(CBasePoolMethod* method) const {
    if (!KVO_ASSERT(method != nullptr)) return nullptr;
    auto* common = dynamic_cast<CQorCommonDetectorMethod*>(method->GetCommon());
    KVO_ASSERT(common != nullptr);
    return common;
}

bool CQor_PDADetectorProtocol::PrepareRun(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr) || !Common(method)) return false;
    if (!KVO_ASSERT(method->GetSpecific() != nullptr)) return false;
    return IsActive();
}

bool CQor_PDADetectorProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    CQorCommonDetectorMethod* common = Common(method);
    if (!common || !IsActive()) return false;
    if (IsDemoMode()) return true;
    auto* site = dynamic_cast<IQorDeviceSite*>(GetSubDevice()->m_pDevice);
    if (!KVO_ASSERT(site != nullptr)) return false;
    const QorStreamSettings settings = site->GetQorRecord().m_Stream.GetSettings();
    common->m_nWLStart = settings.PdaFirst;
    common->m_nWLEnd = settings.PdaLast;
    return true;
}

bool CQor_PDADetectorProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    CQorCommonDetectorMethod* common = Common(method);
    if (!common || !KVO_ASSERT(GetSubDevice() != nullptr) || !IsActive()) return false;
    CDevice* device = GetSubDevice()->m_pDevice;
    auto* site = dynamic_cast<IQorDeviceSite*>(device);
    auto* ro = device ? dynamic_cast<CQorROConfig*>(device->GetROConfig()) : nullptr;
    if (!KVO_ASSERT(site != nullptr && ro != nullptr)) return false;
    return SendRange(site->GetQorRecord(), *ro, common->m_nWLStart, common->m_nWLEnd);
}

bool CQor_PDADetectorProtocol::SendRange(CQorDeviceRecord& record, const CQorROConfig& ro, long first, long last) {
    const bool inside = first >= ro.m_nWLMin && first <= ro.m_nWLMax && last >= ro.m_nWLMin && last <= ro.m_nWLMax;
    if (!inside || last < first) return false;
    record.m_Stream.SetPdaRange(static_cast<int>(first), static_cast<int>(last));
    return true;
}

long CQor_PDADetectorProtocol::PollStatus(bool master, int) {
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsActive()) return 1;
    if (!master && sub->m_pDevice && sub->m_pDevice->IsIndivisible()) return 2;
    auto* site = dynamic_cast<IQorDeviceSite*>(sub->m_pDevice);
    if (!KVO_ASSERT(site != nullptr)) return 1;
    auto* state = dynamic_cast<CQor_PDADetectorState*>(sub->GetState());
    if (!KVO_ASSERT(state != nullptr)) return 1;
    return Poll(site->GetQorRecord(), *state, IsDemoMode());
}

long CQor_PDADetectorProtocol::Poll(CQorDeviceRecord& record, CQor_PDADetectorState& state, bool demo) {
    const int deviceState = record.m_nState.load();
    state.SetReady(IsMeasuringState(deviceState) && !record.m_bFix.load());
    if (demo) {
        state.SetStatus(deviceState, -1, false);
        if (IsMeasuringState(deviceState)) record.m_Stream.MakeDemoSpectrum([] { return std::rand(); });
        return 2;
    }
    state.SetStatus(deviceState, record.m_Stream.GetErrorMask().HighestSetBit(), record.m_bSeries18.load());
    return 2;
}
