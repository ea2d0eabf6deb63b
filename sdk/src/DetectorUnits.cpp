/*
 * Describes how a detector's signal is labelled and scaled, and moves that description between
 * memory and a configuration node. SetDefault fills every field, so a later Load only has to
 * replace what the node holds. Load and Save use the same five keys and both stop at once if the
 * base class fails.
 */
#include "DetectorUnits.h"

#include "ConfigKeys.h"
#include "afxwin.h"

namespace {
constexpr LPCTSTR kBaseUnit = L"strBaseUnit";
constexpr LPCTSTR kAxisName = L"strAxisName";
constexpr LPCTSTR kScalable = L"bScalable";
constexpr LPCTSTR kCoefToBase = L"nCoefToBase";
constexpr LPCTSTR kCoefToUnits = L"nCoefToUnits";
CString moduleString(UINT id) {
    CString text;
    text.LoadString(AfxGetInstanceHandle(), id);
    return text;
}

}  // namespace

// The qualified name states that this class's own version runs, since virtual calls in a
// constructor never reach a derived override.
CDetectorUnits::CDetectorUnits() { CDetectorUnits::SetDefault(); }

CDetectorUnits::~CDetectorUnits() = default;

CDetectorUnits& CDetectorUnits::operator=(const CDetectorUnits& other) {
    m_strBaseUnit = other.m_strBaseUnit;
    m_strAxisName = other.m_strAxisName;
    m_bScalable = other.m_bScalable;
    m_dCoefToBase = other.m_dCoefToBase;
    m_dCoefToUnits = other.m_dCoefToUnits;
    return *this;
}

void CDetectorUnits::SetDefault() {
    CDataClass::SetDefault();
    m_strBaseUnit = moduleString(IDS_DETECTOR_UNIT_BASE);
    m_strAxisName = moduleString(IDS_DETECTOR_UNIT_AXIS);
    m_bScalable = true;
    m_dCoefToBase = 0.001;
    m_dCoefToUnits = 1.0;
}

bool CDetectorUnits::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    // Each read stands to the left of "&& ok", so one missing value does not stop the others from
    // being read; the result is true only if all five succeeded.
    bool ok = node->GetValue(kBaseUnit, m_strBaseUnit);
    ok = node->GetValue(kAxisName, m_strAxisName) && ok;
    ok = node->GetValue(kScalable, &m_bScalable) && ok;
    ok = node->GetValue(kCoefToBase, m_dCoefToBase) && ok;
    ok = node->GetValue(kCoefToUnits, m_dCoefToUnits) && ok;
    return ok;
}

bool CDetectorUnits::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    node->SetValue(kBaseUnit, m_strBaseUnit, 0);
    node->SetValue(kAxisName, m_strAxisName, 0);
    node->SetValue(kScalable, static_cast<long>(m_bScalable ? 1 : 0), 0);
    node->SetValue(kCoefToBase, m_dCoefToBase, 0);
    node->SetValue(kCoefToUnits, m_dCoefToUnits, 0);
    return true;
}

// An object of another type leaves this one unchanged. With a matching type the inner assignment
// picks the typed overload above, so it does not call itself.
CDataClass& CDetectorUnits::operator=(const CDataClass& other) {
    if (auto* units = dynamic_cast<const CDetectorUnits*>(&other)) *this = *units;
    return *this;
}

// The coefficients are compared exactly, without a tolerance, and an object of another type is
// unequal.
bool CDetectorUnits::operator==(const CDataClass& other) const {
    auto* units = dynamic_cast<const CDetectorUnits*>(&other);
    return units && ConfigTextsEqual(m_strBaseUnit, units->m_strBaseUnit) && ConfigTextsEqual(m_strAxisName, units->m_strAxisName) &&
           m_bScalable == units->m_bScalable && m_dCoefToBase == units->m_dCoefToBase &&
           m_dCoefToUnits == units->m_dCoefToUnits;
}
