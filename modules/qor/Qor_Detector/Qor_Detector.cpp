/*
 * Lets the station drive one detector channel: preparing a run and checking for a restart go to a
 * protocol object built for that one call, while method checks go to the instrument's limits. The
 * four channels share one instrument, so commands and answers that concern the whole of it are
 * left to the master channel. Configuration comes from the read-only and read-write records, which
 * a method check reads under the device lock.
 */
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
#include "Qor_DetectorProtocol.h"
#include "afxmt.h"
#include "kvobase.h"

// Two casts lead to the common part: first to a pool method, then from its GetCommon. A failure of
// either is reported and gives null, so callers must test the result.
CQorCommonDetectorMethod* GetQorCommon(CMethod* method) {
    auto* pool = dynamic_cast<CBasePoolMethod*>(method);
    if (!KVO_ASSERT(pool != nullptr)) return nullptr;
    auto* common = dynamic_cast<CQorCommonDetectorMethod*>(pool->GetCommon());
    KVO_ASSERT(common != nullptr);
    return common;
}

const GUID* CQor_Detector::GetCLSID() const { return &QOR_CLSID_DETECTOR; }

std::vector<CQor_DetectorRWConfig>& CQor_Detector::ChannelRecords(CQorRWConfig& config) const {
    return config.m_Qor_DetectorConfig;
}

bool CQor_Detector::QueryFlag(long code) {
    if (code == 2) return IsMasterSubDevice();
    return CPBDetectorSubDevice::QueryFlag(code);
}

// The protocol sends the autozero the method asks for at the start of a run.
bool CQor_Detector::Start(long code) { return StartPreparingRun<CQor_DetectorProtocol>(code); }

long CQor_Detector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                CString& methodErrors) {
    const long base = CPBDetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // Only a base result of 1 leads on to the instrument's limits; anything else goes back
    // unchanged.
    if (base != 1) return base;
    CQorCommonDetectorMethod* common = GetQorCommon(method);
    if (!common) return 0;
    CQorROConfig* ro = GetROConfig();
    CQorRWConfig* rw = GetRWConfig();
    if (!KVO_ASSERT(ro != nullptr) || !KVO_ASSERT(rw != nullptr)) return 0;
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    return CheckQorDetectorMethod(*common, *ro, *rw, methodErrors);
}

bool CQor_Detector::OnInstrumentClose() {
    CQorRWConfig* rw = GetRWConfig();
    if (!KVO_ASSERT(rw != nullptr)) return false;
    // The stream is stopped while the lamp is still on, and both commands go out before the base
    // class closes.
    if (rw->m_bStopLamps && IsMasterSubDevice()) {
        CQorProtocol commands(m_pDevice);
        commands.SetStream(false, rw->m_bEnablePDA);
        commands.SetLamp(false);
    }
    return CPBDetectorSubDevice::OnInstrumentClose();
}

void CQor_Detector::GetNearestRate(double& rate, long& index) {
    // Written as a negation so that NaN is refused too.
    if (!(rate > 0)) {
        KvoAssertFailed(L"CQor_Detector", __LINE__, L"dRate>0");
        return;
    }
    const long best = NearestRateIndex(rate, s_dQor_DetectorRates);
    if (best < 0 || best >= kQorDetectorRateCount) {
        KvoAssertFailed(L"CQor_DetectorMethod", __LINE__, L"nIndex >= 0 && nIndex < _countof(s_dQor_DetectorRates)");
        return;
    }
    // Rate and index change together, after the range check: 6 Hz becomes 5 Hz with index 2.
    index = best;
    rate = s_dQor_DetectorRates[best];
}

long CQor_Detector::CheckInstrumentRestart() { return CQor_DetectorProtocol(this).CheckRestart(); }

const wchar_t* CQor_Detector::RunStartStepNotResumed() const {
    if (!IsMasterSubDevice()) return nullptr;
    const auto* common = GetInstrumentCommon<CQorCommonDetectorMethod>();
    return common && common->m_bStartAutozero ? L"autozero" : nullptr;
}
