#include "DetectorSpecificMethod.h"

#include "kvobase.h"

void CDetectorSpecificMethod::SetDefault() {
    CSpecificMethod::SetDefault();
    m_dRange = 10000.0;
}

CSpecificMethod& CDetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CSpecificMethod::operator=(a);
    auto* t = dynamic_cast<const CDetectorSpecificMethod*>(&a);
    if (!t) {
        KvoAssertFailed(L"CDetectorMethods", 113, L"dynamic_cast<const CDetectorSpecificMethod *>(&a)");
        return *this;
    }
    m_dRange = t->m_dRange;
    return *this;
}

bool CDetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CSpecificMethod::operator==(a)) return false;
    auto* t = dynamic_cast<const CDetectorSpecificMethod*>(&a);
    if (!t) {
        KvoAssertFailed(L"CDetectorMethods", 124, L"dynamic_cast<const CDetectorSpecificMethod *>(&a)");
        return false;
    }
    return m_dRange == t->m_dRange;
}

void CDetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CSpecificMethod::Save(node);
    node->SetValue(L"MET_DBTREE_dRange", m_dRange, 0);
}

bool CDetectorSpecificMethod::Load(CKeyNode* node) {
    if (!node) return false;
    if (node->GetValue(L"MET_DBTREE_dRange", &m_dRange)) return true;
    return node->GetValue(L"Range", &m_dRange);
}

bool CompareModeFlags(BYTE a, BYTE b) { return ((a ^ b) & 0x07) == 0; }
