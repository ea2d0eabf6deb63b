/*
 * Carries the slice bounds of a spectral method through defaults, copying, comparison and storage.
 * Each of the five methods runs its base counterpart first and then handles the two wavelengths,
 * so a further setting has to be added to all five or it would be lost on a copy or a save.
 */
#include "OrvexDAD_PDADetectorPoolMethod.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"OrvexDAD_PDADetector\\COrvexDAD_PDADetectorSpecificMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDAD_PDADetectorSpecificMethod *>(& a)";
}  // namespace

void COrvexDAD_PDADetectorSpecificMethod::SetDefault() {
    CPDADetectorSpecificMethod::SetDefault();
    m_dStep = 1.0;
    m_nWLStart = kDefaultStart;
    m_nWLEnd = kDefaultEnd;
}

CSpecificMethod& COrvexDAD_PDADetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CPDADetectorSpecificMethod::operator=(a);
    auto* other = dynamic_cast<const COrvexDAD_PDADetectorSpecificMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    m_nWLStart = other->m_nWLStart;
    m_nWLEnd = other->m_nWLEnd;
    return *this;
}

bool COrvexDAD_PDADetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CPDADetectorSpecificMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const COrvexDAD_PDADetectorSpecificMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return m_nWLStart == other->m_nWLStart && m_nWLEnd == other->m_nWLEnd;
}

void COrvexDAD_PDADetectorSpecificMethod::Save(CKeyNode* node) {
    // A null node saves nothing, the base keys included.
    if (!node) return;
    CPDADetectorSpecificMethod::Save(node);
    node->SetValue(L"WLStart", m_nWLStart, 0);
    node->SetValue(L"WLEnd", m_nWLEnd, 0);
}

bool COrvexDAD_PDADetectorSpecificMethod::Load(CKeyNode* node) {
    if (!CPDADetectorSpecificMethod::Load(node)) return false;
    const bool start = node->GetValue(L"WLStart", &m_nWLStart);
    const bool end = node->GetValue(L"WLEnd", &m_nWLEnd);
    // If only one key is there, its value may already be stored although the answer is false, so a
    // failed load can leave the slice half changed.
    return start && end;
}
