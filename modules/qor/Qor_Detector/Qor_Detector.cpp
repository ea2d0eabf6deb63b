#include "Qor_Detector.h"

#include "CtrlApp.h"
#include "Device.h"
#include "NearestRate.h"
#include "QorClassIds.h"
#include "QorCommonDetectorMethod.h"
#include "QorDeviceRecord.h"
#include "QorMethodCheck.h"
#include "QorProtocol.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "afxmt.h"
#include "kvobase.h"

CQorCommonDetectorMethod* GetQorCommon(CMethod* method) {
    auto* pool = dynamic_cast<CBasePoolMethod*>(method);
    if (!KVO_ASSERT(pool != nullptr)) return nullptr;
    auto* common = dynamic_cast<CQorCommonDetectorMethod*>(pool->GetCommon());
    KVO_ASSERT(common != nullptr);
    return common;
}

const GUID* CQor_Detector::GetCLSID() const { return &QOR_CLSID_DETECTOR; }

long CQor_Detector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                CString& methodErrors) {
    const long base = CPBDetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    if (base != 1) return base;
    CQorCommonDetectorMethod* common = GetQorCommon(method);
    if (!common) return 0;
    auto* ro = m_pDevice ? dynamic_cast<CQorROConfig*>(m_pDevice->GetROConfig()) : nullptr;
    auto* rw = m_pDevice ? dynamic_cast<CQorRWConfig*>(m_pDevice->GetRWConfig()) : nullptr;
    if (!KVO_ASSERT(ro != nullptr) || !KVO_ASSERT(rw != nullptr)) return 0;
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    return CheckQorDetectorMethod(*common, *ro, *rw, methodErrors);
}

bool CQor_Detector::OnInstrumentClose() {
    auto* rw = m_pDevice ? dynamic_cast<CQorRWConfig*>(m_pDevice->GetRWConfig()) : nullptr;
    if (!KVO_ASSERT(rw != nullptr)) return false;
    if (rw->m_bStopLamps && IsMasterSubDevice()) {
        CQorProtocol commands(m_pDevice);
        commands.SetStream(false, rw->m_bEnablePDA);
        commands.SetLamp(false);
    }
    return CPBDetectorSubDevice::OnInstrumentClose();
}

void CQor_Detector::GetNearestRate(double& rate, long& index) {
    if (!(rate > 0)) {
        KvoAssertFailed(L"CQor_Detector", __LINE__, L"dRate>0");
        return;
    }
    const long best = NearestRateIndex(rate, s_dQor_DetectorRates);
    if (best < 0 || best >= kQorDetectorRateCount) {
        KvoAssertFailed(L"CQor_DetectorMethod", __LINE__, L"nIndex >= 0 && nIndex < _countof(s_dQor_DetectorRates)");
        return;
    }
    index = best;
    rate = s_dQor_DetectorRates[best];
}
