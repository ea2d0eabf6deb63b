/*
 * Gates the spectra on their way into the channel's buffer and checks the method in two stages,
 * the framework's check first and the comparison with the Qor configuration after it. The restart
 * check is handed to the Detector's protocol, built on the spot around this channel.
 */
#include "Qor_PDADetector.h"

#include "Device.h"
#include "QorClassIds.h"
#include "QorCommonDetectorMethod.h"
#include "QorMethodCheck.h"
#include "QorROConfig.h"
#include "Qor_Detector.h"
#include "Qor_DetectorProtocol.h"
#include "afxmt.h"
#include "kvobase.h"

const GUID* CQor_PDADetector::GetCLSID() const { return &QOR_CLSID_PDADETECTOR; }

std::vector<CQor_PDADetectorRWConfig>& CQor_PDADetector::ChannelRecords(CQorRWConfig& config) const {
    return config.m_Qor_PDADetectorConfig;
}

bool CQor_PDADetector::WriteData(int count, const double* scan) {
    CDetectorState* state = GetDetectorStateObject();
    if (!state || !state->IsDetectorFlag()) return false;
    return CPDADetectorChannel::WriteData(count, scan);
}

long CQor_PDADetector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                   CString& methodErrors) {
    const long base = CPBPDADetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // The Qor check runs only when the base answered 1; any other result goes back to the caller
    // unchanged.
    if (base != 1) return base;
    CQorCommonDetectorMethod* common = GetQorCommon(method);
    if (!common) return 0;
    CQorROConfig* ro = GetROConfig();
    if (!KVO_ASSERT(ro != nullptr)) return 0;
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    return CheckQorPdaMethod(*common, *ro, methodErrors);
}

long CQor_PDADetector::CheckInstrumentRestart() { return CQor_DetectorProtocol(this).CheckRestart(); }
