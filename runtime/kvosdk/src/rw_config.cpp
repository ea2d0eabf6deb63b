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

bool CRWConfig::CopyFrom(const CRWConfig* other) { return other && CopyBySaving(*other); }

int CRWConfig::GetPipeConfigCount() const { return 0; }

CPipeConfig* CRWConfig::GetPipeConfig(int) const { return nullptr; }
