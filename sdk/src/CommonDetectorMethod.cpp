#include "CommonDetectorMethod.h"

#include "kvobase.h"

void CCommonDetectorMethod::SetDefault() {
    CCommonMethod::SetDefault();
    m_dRate = kDefaultRate;
}

CCommonMethod& CCommonDetectorMethod::operator=(const CCommonMethod& a) {
    CCommonMethod::operator=(a);
    auto* t = dynamic_cast<const CCommonDetectorMethod*>(&a);
    if (!t) {
        KvoAssertFailed(L"CDetectorMethods", 39, L"dynamic_cast<const CCommonDetectorMethod *>(&a)");
        return *this;
    }
    m_dRate = t->m_dRate;
    return *this;
}

bool CCommonDetectorMethod::operator==(const CCommonMethod& a) const {
    if (!CCommonMethod::operator==(a)) return false;
    auto* t = dynamic_cast<const CCommonDetectorMethod*>(&a);
    if (!t) {
        KvoAssertFailed(L"CDetectorMethods", 49, L"dynamic_cast<const CCommonDetectorMethod *>(&a)");
        return false;
    }
    return m_dRate == t->m_dRate;
}

void CCommonDetectorMethod::Save(CKeyNode* node) {
    if (!node) return;
    CCommonMethod::Save(node);
    node->SetValue(L"MET_DBTREE_dRate", m_dRate, 0);
}

bool CCommonDetectorMethod::Load(CKeyNode* node) {
    if (!node) return false;
    bool ok = node->GetValue(L"MET_DBTREE_dRate", &m_dRate);
    if (!ok) ok = node->GetValue(L"Rate", &m_dRate);
    if (!(m_dRate > 0.0)) m_dRate = kDefaultRate;
    return ok;
}
