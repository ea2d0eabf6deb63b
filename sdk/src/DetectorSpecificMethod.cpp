/*
 * Adds the range to the specific method part, handled after the base part in copy, compare and
 * save, and compares mode flag bytes.
 */
#include "DetectorSpecificMethod.h"

#include "DetectorMethodsCast.h"

namespace {
constexpr LPCTSTR kCast = L"dynamic_cast<const CDetectorSpecificMethod *>(&a)";
}

void CDetectorSpecificMethod::SetDefault() {
    CSpecificMethod::SetDefault();
    m_dRange = 10000.0;
}

CSpecificMethod& CDetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CSpecificMethod::operator=(a);
    if (auto* t = DetectorPartAs<CDetectorSpecificMethod>(a, 113, kCast)) m_dRange = t->m_dRange;
    return *this;
}

bool CDetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CSpecificMethod::operator==(a)) return false;
    // Reached only when the base parts are equal; a part of another class is reported and counts
    // as different.
    auto* t = DetectorPartAs<CDetectorSpecificMethod>(a, 124, kCast);
    return t && m_dRange == t->m_dRange;
}

void CDetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CSpecificMethod::Save(node);
    node->SetValue(L"MET_DBTREE_dRange", m_dRange, 0);
}

bool CDetectorSpecificMethod::Load(CKeyNode* node) {
    if (!node) return false;
    if (node->GetValue(L"MET_DBTREE_dRange", &m_dRange)) return true;
    // With neither key readable the load fails.
    return node->GetValue(L"Range", &m_dRange);
}

// Only the low three bits count: 0x0B and 0x03 differ in 0x08 and match, 0x03 and 0x01 differ in
// 0x02 and do not.
bool CompareModeFlags(BYTE a, BYTE b) { return ((a ^ b) & 0x07) == 0; }
