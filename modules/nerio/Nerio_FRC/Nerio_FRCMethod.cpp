/*
 * Gives the three collector fields their defaults, storage, copy and comparison. Each operation
 * runs the base class part first; loading, saving and comparing stop there if it fails. The key
 * names are shared by Load and Save, so renaming one loses the value in methods already stored.
 */
#include "Nerio_FRCMethod.h"

#include "EqualWithin.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kFlowRate = L"DB_FlowRate";
constexpr LPCTSTR kDeadVolume = L"DB_DeadVolume";
constexpr LPCTSTR kRecycleColor = L"DB_RecycleColor";
constexpr LPCTSTR kCast = L"dynamic_cast<const CNerio_FRCMethod *>(&a)";
// Flow and dead volume pass through the page's number fields and the flow
// unit conversions: rounding there must not make two methods differ.
constexpr double kTolerance = 1e-6;
}  // namespace

// Virtual calls in a constructor do not reach a derived override, and the qualified name makes
// that plain.
CNerio_FRCMethod::CNerio_FRCMethod() { CNerio_FRCMethod::SetDefault(); }

void CNerio_FRCMethod::SetDefault() {
    CFRCMethod::SetDefault();
    m_dFlowRate = kDefaultFlowRate;
    m_dDeadVolume = kDefaultDeadVolume;
    m_nRecycleColor = kDefaultRecycleColor;
}

bool CNerio_FRCMethod::Load(CKeyNode* node) {
    if (!CFRCMethod::Load(node)) return false;
    bool ok = node->GetValue(kFlowRate, m_dFlowRate);
    // GetValue stands left of && so that it runs even after an earlier key was missing; swapped,
    // it would be skipped.
    ok = node->GetValue(kDeadVolume, m_dDeadVolume) && ok;
    return node->GetValue(kRecycleColor, m_nRecycleColor) && ok;
}

bool CNerio_FRCMethod::Save(CKeyNode* node) {
    if (!node || !CFRCMethod::Save(node)) return false;
    node->SetValue(kFlowRate, m_dFlowRate);
    node->SetValue(kDeadVolume, m_dDeadVolume);
    node->SetValue(kRecycleColor, m_nRecycleColor);
    return true;
}

CDataClass& CNerio_FRCMethod::operator=(const CDataClass& a) {
    if (&a == this) return *this;
    // Copied before the cast is tested, so an object of another class still passes on its base
    // part.
    CFRCMethod::operator=(a);
    const auto* other = dynamic_cast<const CNerio_FRCMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    m_dFlowRate = other->m_dFlowRate;
    m_dDeadVolume = other->m_dDeadVolume;
    m_nRecycleColor = other->m_nRecycleColor;
    return *this;
}

bool CNerio_FRCMethod::operator==(const CDataClass& a) const {
    if (!CFRCMethod::operator==(a)) return false;
    const auto* other = dynamic_cast<const CNerio_FRCMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return IsEqualWithin(m_dFlowRate, other->m_dFlowRate, kTolerance) &&
           IsEqualWithin(m_dDeadVolume, other->m_dDeadVolume, kTolerance) && m_nRecycleColor == other->m_nRecycleColor;
}
