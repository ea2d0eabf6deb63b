/*
 * Serves the math channel mostly through CPBDetectorSubDevice, adding the run markers and a check
 * that the method has its parts. The restart check is delegated to a Detector protocol built on
 * the stack around this subdevice, so both channel kinds use the same comparison.
 */
#include "Tavra_MathDetector.h"

#include "TavraClassIds.h"
#include "TavraRWConfig.h"
#include "Tavra_MathDetectorPoolMethod.h"
#include "Tavra_MathDetectorRWConfig.h"
#include "Tavra_DetectorProtocol.h"
#include "kvobase.h"

CTavra_MathDetector::CTavra_MathDetector() = default;
CTavra_MathDetector::~CTavra_MathDetector() = default;

const GUID* CTavra_MathDetector::GetCLSID() const { return &TAVRA_CLSID_MATHDETECTOR; }

std::vector<CTavra_MathDetectorRWConfig>& CTavra_MathDetector::ChannelRecords(CTavraRWConfig& config) const {
    return config.m_Tavra_MathDetectorConfig;
}

// The marker goes out before the base start step, and is skipped if one is already written, so a
// repeated start does not write a second one.
void CTavra_MathDetector::OnRunStart() {
    if (!IsStartMarkerWritten()) WriteStartMarker();
    CPBDetectorSubDevice::OnRunStart();
}

void CTavra_MathDetector::OnRunEnd() {
    // A stop marker is written only to close a start marker; abort and cancel write none here.
    if (IsStartMarkerWritten()) WriteStopMarker();
    CPBDetectorSubDevice::OnRunEnd();
}

void CTavra_MathDetector::OnRunAbort() { CPBDetectorSubDevice::OnRunAbort(); }
void CTavra_MathDetector::OnRunCancel() { CPBDetectorSubDevice::OnRunCancel(); }

long CTavra_MathDetector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                      CString& methodErrors) {
    const long base = CPBDetectorSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // Any base answer other than 1 is passed on unchanged, and the parts are looked at only after
    // a 1. A missing part turns the answer into 0.
    if (base != 1) return base;
    auto* pool = dynamic_cast<CTavra_MathDetectorPoolMethod*>(method);
    if (!KVO_ASSERT(pool != nullptr)) return 0;
    if (!KVO_ASSERT(pool->GetSpecific() != nullptr)) return 0;
    if (!KVO_ASSERT(pool->GetCommon() != nullptr)) return 0;
    return 1;
}

void CTavra_MathDetector::GetNearestRate(double&, long& index) { index = 0; }

long CTavra_MathDetector::CheckInstrumentRestart() { return CTavra_DetectorProtocol(this).CheckRestart(); }
