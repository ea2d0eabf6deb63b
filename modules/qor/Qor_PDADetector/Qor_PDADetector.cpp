#include "Qor_PDADetector.h"

#include "Device.h"
#include "QorClassIds.h"
#include "QorCommonDetectorMethod.h"
#include "QorMethodCheck.h"
#include "QorROConfig.h"
#include "Qor_Detector.h"
#include "afxmt.h"
#include "kvobase.h"

const GUID* CQor_PDADetector::GetCLSID() const { return &QOR_CLSID_PDADETECTOR; }

long CQor_PDADetector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                   CString& methodErrors) {
    const long base = CPBPDADetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    if (base != 1) return base;
    CQorCommonDetectorMethod* common = GetQorCommon(method);
    if (!common) return 0;
    auto* ro = m_pDevice ? dynamic_cast<CQorROConfig*>(m_pDevice->GetROConfig()) : nullptr;
    if (!KVO_ASSERT(ro != nullptr)) return 0;
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    return CheckQorPdaMethod(*common, *ro, methodErrors);
}

bool CQor_PDADetector::GetWavelengthRange(double& from, double& to, double& step) {
    CQorCommonDetectorMethod* common = m_pMethod ? GetQorCommon(m_pMethod) : nullptr;
    if (!KVO_ASSERT(common != nullptr)) return false;
    from = common->m_nWLStart;
    to = common->m_nWLEnd;
    step = 1.0;
    return true;
}
