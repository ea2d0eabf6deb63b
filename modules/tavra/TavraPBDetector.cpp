#include "TavraPBDetector.h"

#include <cmath>

#include "DetectorSpecificMethod.h"
#include "DetectorState.h"
#include "PoolMethod.h"
#include "Protocol.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraUnits.h"
#include "kvobase.h"

namespace {
// The runtime's text for the description of a detector channel.
constexpr UINT IDS_RUNTIME_DETECTOR_DESCRIPTION = 226;
}  // namespace

CTavraPBDetector::CTavraPBDetector() = default;
CTavraPBDetector::~CTavraPBDetector() = default;

CTavraDevice* CTavraPBDetector::GetTavraDevice() const { return dynamic_cast<CTavraDevice*>(m_pDevice); }

CTavraRWConfig* CTavraPBDetector::GetRWConfig() const {
    CTavraDevice* device = GetTavraDevice();
    return device ? device->GetRWConfig() : nullptr;
}

CTavraROConfig* CTavraPBDetector::GetROConfig() const {
    CTavraDevice* device = GetTavraDevice();
    return device ? device->GetROConfig() : nullptr;
}

CTavraCommonDetectorMethod* CTavraPBDetector::GetCommonMethod() const {
    return m_pMethod ? dynamic_cast<CTavraCommonDetectorMethod*>(m_pMethod->GetCommon()) : nullptr;
}

CDetectorSpecificMethod* CTavraPBDetector::GetSpecificMethod() const {
    return m_pMethod ? dynamic_cast<CDetectorSpecificMethod*>(m_pMethod->GetSpecific()) : nullptr;
}

CDetectorState* CTavraPBDetector::GetDetectorStateObject() const { return dynamic_cast<CDetectorState*>(m_pState); }

void CTavraPBDetector::GetDeviceDescription(CString& text) {
    KVO_ASSERT(GetDevice() != nullptr);
    KVO_ASSERT(m_pDevice && m_pDevice->IsIndivisible());
    KVO_ASSERT(IsMasterSubDevice());
    text.LoadString(IDS_RUNTIME_DETECTOR_DESCRIPTION);
}

void CTavraPBDetector::RefreshDetectorState() {
    CPBDetectorSubDevice::RefreshDetectorState();
    CDetectorState* state = GetDetectorStateObject();
    if (!state) return;
    const long value = state->GetDetectorValue();
    if (value == 0) return;
    if (auto* detector = dynamic_cast<IDetectorProtocol*>(GetProtocol()))
        detector->ApplyDetectorValue(IsMasterSubDevice(), value);
}

bool CTavraPBDetector::GetRange(double& value) {
    CTavraUnits* units = GetTavraUnits();
    if (!KVO_ASSERT(units != nullptr)) return false;
    if (!KVO_ASSERT(m_pMethod != nullptr)) return false;
    CDetectorSpecificMethod* specific = GetSpecificMethod();
    if (!KVO_ASSERT(specific != nullptr)) return false;
    value = specific->m_dRange;
    // A coefficient beyond any sensible scale is taken as unset.
    if (std::fabs(units->m_dCoefToUnits) < 1e32) value *= units->m_dCoefToUnits;
    return true;
}

bool CTavraPBDetector::SetRange(double value) {
    CTavraUnits* units = GetTavraUnits();
    if (!KVO_ASSERT(units != nullptr)) return false;
    if (!KVO_ASSERT(m_pMethod != nullptr)) return false;
    CDetectorSpecificMethod* specific = GetSpecificMethod();
    if (!KVO_ASSERT(specific != nullptr)) return false;
    long index = -1;
    GetNearestRange(value, index);
    // A zero coefficient would make the stored range infinite.
    if (std::fabs(units->m_dCoefToUnits) > 1e-32) value /= units->m_dCoefToUnits;
    if (value != specific->m_dRange) {
        m_bMethodChanged = true;
        specific->m_dRange = value;
    }
    return true;
}

bool CTavraPBDetector::GetRate(double& value) {
    CTavraCommonDetectorMethod* common = GetCommonMethod();
    if (!KVO_ASSERT(common != nullptr)) return false;
    value = common->m_ConfigPars.wChannelRate;
    KVO_ASSERT(0.0 < value && value < 1e6);
    return true;
}

bool CTavraPBDetector::GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    CTavraUnits* units = GetTavraUnits();
    if (!KVO_ASSERT(units != nullptr)) return false;
    unit = units->m_strBaseUnit;
    axisName = units->m_strAxisName;
    scalable = units->m_bScalable;
    coefToBase = units->m_dCoefToBase;
    return true;
}

void CTavraPBDetector::SetRunFlag(bool running) {
    if (CDetectorState* state = GetDetectorStateObject()) state->SetDetectorFlag(running);
}

void CTavraPBDetector::OnPBStart() {
    SetRunFlag(true);
    CPBDetectorSubDevice::OnPBStart();
}

void CTavraPBDetector::OnPBStop() {
    SetRunFlag(false);
    CPBDetectorSubDevice::OnPBStop();
}

void CTavraPBDetector::GetNearestRange(double& range, long& index) {
    range = kFixedRange;
    index = -1;
}
