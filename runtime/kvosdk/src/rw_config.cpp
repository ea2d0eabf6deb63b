#include "DataClass.h"

namespace {
constexpr LPCTSTR kGroup = L"Group";
}

void CRWConfig::SetDefault() {
    CDataClass::SetDefault();
    m_nGroup = 0;
}

bool CRWConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    node->GetValue(kGroup, m_nGroup);  // optional: most stations never group
    return true;
}

bool CRWConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    node->SetValue(kGroup, m_nGroup);
    return true;
}

CDataClass& CRWConfig::operator=(const CDataClass& other) {
    CopyBySaving(other);
    return *this;
}

bool CRWConfig::operator==(const CDataClass& other) const { return SavedEqual(other); }

// By the configuration's own assignment: a module's class copies its members,
// among them some that are never saved (the last connection test's result),
// which a copy through the saved tree would lose; the base copies that way.
bool CRWConfig::CopyFrom(const CRWConfig* other) {
    if (!other) return false;
    static_cast<CDataClass&>(*this) = *other;
    return true;
}

int CRWConfig::GetPipeConfigCount() const { return 0; }

CPipeConfig* CRWConfig::GetPipeConfig(int) const { return nullptr; }
