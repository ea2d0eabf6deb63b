/*
 * Adds a range and a from/to pair to the base detector method and carries them through defaults,
 * copying, comparing and the key tree. Each override runs the base version first, so the inherited
 * part is handled before these three values.
 */
#include "MSDetectorSpecificMethod.h"

#include "DetectorMethodsCast.h"

namespace {
constexpr LPCTSTR kCast = L"dynamic_cast<const CMSDetectorSpecificMethod *>(&a)";
}

void CMSDetectorSpecificMethod::SetDefault() {
    CDetectorSpecificMethod::SetDefault();
    m_bFlag = false;
    m_dRange = 10000.0;
    m_dFrom = 190.0;
    m_dTo = 450.0;
}

CSpecificMethod& CMSDetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CDetectorSpecificMethod::operator=(a);
    // When the cast yields null, only the base part has been copied and these values stay as they
    // were.
    if (auto* t = DetectorPartAs<CMSDetectorSpecificMethod>(a, 354, kCast)) {
        m_dRange = t->m_dRange;
        m_dFrom = t->m_dFrom;
        m_dTo = t->m_dTo;
    }
    return *this;
}

bool CMSDetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CDetectorSpecificMethod::operator==(a)) return false;
    auto* t = DetectorPartAs<CMSDetectorSpecificMethod>(a, 366, kCast);
    return t && m_dRange == t->m_dRange && m_dFrom == t->m_dFrom && m_dTo == t->m_dTo;
}

void CMSDetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CDetectorSpecificMethod::Save(node);
    node->SetValue(L"MET_DBTREE_dRange", m_dRange, 0);
    node->SetValue(L"MET_DBTREE_dFrom", m_dFrom, 0);
    node->SetValue(L"MET_DBTREE_dTo", m_dTo, 0);
}

bool CMSDetectorSpecificMethod::Load(CKeyNode* node) {
    if (!node) return false;
    bool ok = CDetectorSpecificMethod::Load(node);
    // The read stands left of &&, so a failed key does not keep the later ones from being read.
    ok = node->GetValue(L"MET_DBTREE_dRange", &m_dRange) && ok;
    ok = node->GetValue(L"MET_DBTREE_dFrom", &m_dFrom) && ok;
    ok = node->GetValue(L"MET_DBTREE_dTo", &m_dTo) && ok;
    return ok;
}
