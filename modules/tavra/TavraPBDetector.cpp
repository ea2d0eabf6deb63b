/*
 * Answers range, rate and Y-unit queries for the point-buffer channels from two sources: the units
 * record that the derived class supplies through GetTavraUnits, and the method. The range sits in
 * the method's specific part and is converted with m_dCoefToUnits on the way in and out, while the
 * rate comes from the common part. A call that lacks one of its sources asserts and returns false.
 */
#include "TavraPBDetector.h"

#include <cmath>

#include "DetectorSpecificMethod.h"
#include "PoolMethod.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "DetectorUnits.h"
#include "kvobase.h"

namespace {
// The runtime's text for the description of a detector channel.
constexpr UINT IDS_RUNTIME_DETECTOR_DESCRIPTION = 226;
}  // namespace

CTavraPBDetector::CTavraPBDetector() = default;
CTavraPBDetector::~CTavraPBDetector() = default;

// Also null when the specific part is of another class, so callers test this result as well as
// m_pMethod.
CDetectorSpecificMethod* CTavraPBDetector::GetSpecificMethod() const {
    return m_pMethod ? dynamic_cast<CDetectorSpecificMethod*>(m_pMethod->GetSpecific()) : nullptr;
}

UINT CTavraPBDetector::DescriptionTextId() const { return IDS_RUNTIME_DETECTOR_DESCRIPTION; }

bool CTavraPBDetector::GetRange(double& value) {
    CDetectorUnits* units = GetTavraUnits();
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
    CDetectorUnits* units = GetTavraUnits();
    if (!KVO_ASSERT(units != nullptr)) return false;
    if (!KVO_ASSERT(m_pMethod != nullptr)) return false;
    CDetectorSpecificMethod* specific = GetSpecificMethod();
    if (!KVO_ASSERT(specific != nullptr)) return false;
    long index = -1;
    // This overwrites the caller's value with 6000, so the coefficient alone decides what is
    // stored: with 1000 the method gets 6, which GetRange turns back into 6000.
    GetNearestRange(value, index);
    // A zero coefficient would make the stored range infinite.
    if (std::fabs(units->m_dCoefToUnits) > 1e-32) value /= units->m_dCoefToUnits;
    // Storing the same range again neither raises nor lowers the flag.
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
    CDetectorUnits* units = GetTavraUnits();
    if (!KVO_ASSERT(units != nullptr)) return false;
    unit = units->m_strBaseUnit;
    axisName = units->m_strAxisName;
    scalable = units->m_bScalable;
    coefToBase = units->m_dCoefToBase;
    return true;
}

void CTavraPBDetector::GetNearestRange(double& range, long& index) {
    // The request is ignored, and index -1 says that the fixed range has no list position.
    range = kFixedRange;
    index = -1;
}
