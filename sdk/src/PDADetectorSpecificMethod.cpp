#include "PDADetectorSpecificMethod.h"

#include "kvobase.h"

void CPDADetectorSpecificMethod::SetDefault() {
    CMSDetectorSpecificMethod::SetDefault();
    m_dStep = 1.0;
}

CSpecificMethod& CPDADetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CMSDetectorSpecificMethod::operator=(a);
    auto* t = dynamic_cast<const CPDADetectorSpecificMethod*>(&a);
    if (!t) {
        KvoAssertFailed(L"CDetectorMethods", 426, L"dynamic_cast<const CPDADetectorSpecificMethod *>(&a)");
        return *this;
    }
    m_dStep = t->m_dStep;
    return *this;
}

bool CPDADetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CMSDetectorSpecificMethod::operator==(a)) return false;
    auto* t = dynamic_cast<const CPDADetectorSpecificMethod*>(&a);
    if (!t) {
        KvoAssertFailed(L"CDetectorMethods", 436, L"dynamic_cast<const CPDADetectorSpecificMethod *>(&a)");
        return false;
    }
    return m_dStep == t->m_dStep;
}

void CPDADetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CMSDetectorSpecificMethod::Save(node);
    node->SetValue(L"MET_DBTREE_dStep", m_dStep, 0);
}

bool CPDADetectorSpecificMethod::Load(CKeyNode* node) {
    if (!node) return false;
    bool ok = CMSDetectorSpecificMethod::Load(node);
    ok = node->GetValue(L"MET_DBTREE_dStep", &m_dStep) && ok;
    return ok;
}
