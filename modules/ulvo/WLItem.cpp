/*
 * Reads, writes, copies and compares the two numbers of a table row. Load and Save run the base
 * class first and stop when it fails, and they share the two keys above, so a saved row reads back
 * from the same places.
 */
#include "WLItem.h"

#include "EqualWithin.h"

namespace {
constexpr LPCTSTR kTimeKey = L"MethodWLItemTime";
constexpr LPCTSTR kWavelengthKey = L"MethodWLItemWL";
}  // namespace

void CWLItem::SetDefault() {
    CDataClass::SetDefault();
    m_dTime = 0.0;
    m_dWavelength = 0.0;
}

bool CWLItem::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    // Each read is a statement of its own, because joining them with && would skip the wavelength
    // whenever the time is missing.
    const bool time = node->GetValue(kTimeKey, &m_dTime);
    const bool wavelength = node->GetValue(kWavelengthKey, &m_dWavelength);
    return time && wavelength;
}

bool CWLItem::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    node->SetValue(kTimeKey, m_dTime, 0);
    node->SetValue(kWavelengthKey, m_dWavelength, 0);
    return true;
}

CDataClass& CWLItem::operator=(const CDataClass& a) {
    if (auto* other = dynamic_cast<const CWLItem*>(&a)) {
        m_dTime = other->m_dTime;
        m_dWavelength = other->m_dWavelength;
    }
    return *this;
}

bool CWLItem::operator==(const CDataClass& a) const {
    // The pointer form of the cast yields null for another class, where a reference cast would
    // throw.
    auto* other = dynamic_cast<const CWLItem*>(&a);
    return other && IsEqualWithin(m_dTime, other->m_dTime, kTolerance) &&
           IsEqualWithin(m_dWavelength, other->m_dWavelength, kTolerance);
}
