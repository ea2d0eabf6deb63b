/*
 * Extends the MS detector method with a step value. Each override calls the MS version first,
 * which in turn calls the detector base, so one call handles the whole chain from the base down to
 * the step.
 */
#include "PDADetectorSpecificMethod.h"

#include "DetectorMethodsCast.h"

namespace {
constexpr LPCTSTR kCast = L"dynamic_cast<const CPDADetectorSpecificMethod *>(&a)";
}

void CPDADetectorSpecificMethod::SetDefault() {
    CMSDetectorSpecificMethod::SetDefault();
    m_dStep = 1.0;
}

CSpecificMethod& CPDADetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CMSDetectorSpecificMethod::operator=(a);
    if (auto* t = DetectorPartAs<CPDADetectorSpecificMethod>(a, 426, kCast)) m_dStep = t->m_dStep;
    return *this;
}

bool CPDADetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CMSDetectorSpecificMethod::operator==(a)) return false;
    auto* t = DetectorPartAs<CPDADetectorSpecificMethod>(a, 436, kCast);
    // The comparison is exact: steps of 1.0 and 1.001 make two methods differ.
    return t && m_dStep == t->m_dStep;
}

void CPDADetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CMSDetectorSpecificMethod::Save(node);
    node->SetValue(L"MET_DBTREE_dStep", m_dStep, 0);
}

bool CPDADetectorSpecificMethod::Load(CKeyNode* node) {
    if (!node) return false;
    bool ok = CMSDetectorSpecificMethod::Load(node);
    // A failure in the inherited part still lets the step be read, but the result stays false.
    ok = node->GetValue(L"MET_DBTREE_dStep", &m_dStep) && ok;
    return ok;
}
