/*
 * Carries one option, the auxiliary-pump flag, through the defaults, storage, copying and
 * comparison of the runtime's subdevice record. Each override runs the base part first and then
 * handles the flag.
 */
#include "Ubra_LCRWConfig.h"

namespace {
constexpr LPCTSTR kAuxiliaryPumpKey = L"AuxiliaryPump";
}  // namespace

void CUbra_LCRWConfig::SetDefault() {
    Base::SetDefault();
    m_byAuxiliaryPump = 0;
}

bool CUbra_LCRWConfig::Save(CKeyNode* node) {
    if (!node || !Base::Save(node)) return false;
    node->SetValue(kAuxiliaryPumpKey, static_cast<long>(m_byAuxiliaryPump), 0);
    return true;
}

bool CUbra_LCRWConfig::Load(CKeyNode* node) {
    bool ok = node && Base::Load(node);
    long auxiliary = 0;
    // Tried even when the base part failed. A missing key leaves the flag untouched, and any
    // nonzero number, such as 2, is stored as 1.
    if (node && node->GetValue(kAuxiliaryPumpKey, &auxiliary))
        m_byAuxiliaryPump = auxiliary != 0;
    else
        ok = false;
    return ok;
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
