#include "Ubra_LCRWConfig.h"

#include "KeyNode.h"

void CUbra_LCRWConfig::SetDefault() {
    Base::SetDefault();
    m_byAuxiliaryPump = 0;
}

bool CUbra_LCRWConfig::Load(CKeyNode* node) {
    if (!Base::Load(node)) return false;
    return node->GetValue(kAuxiliaryPumpKey, &m_byAuxiliaryPump);
}

bool CUbra_LCRWConfig::Save(CKeyNode* node) {
    if (!Base::Save(node)) return false;
    node->SetValue(kAuxiliaryPumpKey, m_byAuxiliaryPump);
    return true;
}

CDataClass& CUbra_LCRWConfig::operator=(const CDataClass& a) {
    Base::operator=(a);
    if (auto* other = dynamic_cast<const CUbra_LCRWConfig*>(&a)) m_byAuxiliaryPump = other->m_byAuxiliaryPump;
    return *this;
}

bool CUbra_LCRWConfig::operator==(const CDataClass& a) const {
    if (!Base::operator==(a)) return false;
    auto* other = dynamic_cast<const CUbra_LCRWConfig*>(&a);
    return other && m_byAuxiliaryPump == other->m_byAuxiliaryPump;
}
