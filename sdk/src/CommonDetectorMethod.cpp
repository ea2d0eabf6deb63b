/*
 * Adds the rate to the common method part. Copy, compare and save run the base part first, then
 * handle the rate.
 */
#include "CommonDetectorMethod.h"

#include "DetectorMethodsCast.h"

namespace {
constexpr LPCTSTR kCast = L"dynamic_cast<const CCommonDetectorMethod *>(&a)";
}

void CCommonDetectorMethod::SetDefault() {
    CCommonMethod::SetDefault();
    m_dRate = kDefaultRate;
}

CCommonMethod& CCommonDetectorMethod::operator=(const CCommonMethod& a) {
    CCommonMethod::operator=(a);
    // With a part of another class the cast reports and yields null: the base part is already
    // copied, the rate stays.
    if (auto* t = DetectorPartAs<CCommonDetectorMethod>(a, 39, kCast)) m_dRate = t->m_dRate;
    return *this;
}

bool CCommonDetectorMethod::operator==(const CCommonMethod& a) const {
    if (!CCommonMethod::operator==(a)) return false;
    auto* t = DetectorPartAs<CCommonDetectorMethod>(a, 49, kCast);
    return t && m_dRate == t->m_dRate;
}

void CCommonDetectorMethod::Save(CKeyNode* node) {
    if (!node) return;
    CCommonMethod::Save(node);
    node->SetValue(L"MET_DBTREE_dRate", m_dRate, 0);
}

bool CCommonDetectorMethod::Load(CKeyNode* node) {
    if (!node) return false;
    bool ok = node->GetValue(L"MET_DBTREE_dRate", &m_dRate);
    // "Rate" is a second key, read only when the first fails.
    if (!ok) ok = node->GetValue(L"Rate", &m_dRate);
    // Written as a negation so that NaN is replaced as well as zero and negatives; the result
    // still tells only whether a key was read.
    if (!(m_dRate > 0.0)) m_dRate = kDefaultRate;
    return ok;
}
