/*
 * Adds one text to what CDataClass stores: load, save and assignment run the base part first, and
 * a base failure in load or save ends the call before the text is touched.
 */
#include "DataClass.h"

namespace {
constexpr LPCTSTR kMethodText = L"MethodText";
}

void CMethod::SetDefault() {
    CDataClass::SetDefault();
    m_strMethodText.Empty();
}

bool CMethod::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    node->GetValue(kMethodText, m_strMethodText);  // optional
    return true;
}

bool CMethod::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    if (!m_strMethodText.IsEmpty()) node->SetValue(kMethodText, m_strMethodText);
    return true;
}

CDataClass& CMethod::operator=(const CDataClass& other) {
    CDataClass::operator=(other);
    // Another CDataClass type hands over its base part only, and the text here stays.
    if (auto* m = dynamic_cast<const CMethod*>(&other); m && m != this) m_strMethodText = m->m_strMethodText;
    return *this;
}

bool CMethod::operator==(const CDataClass& other) const {
    auto* m = dynamic_cast<const CMethod*>(&other);
    return m && m_strMethodText == m->m_strMethodText;
}
