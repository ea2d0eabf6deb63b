// The per-subdevice configurations: what the instrument says about a
// channel, and what the user set for it.
#include "DataClass.h"

namespace {
constexpr LPCTSTR kName = L"Name";
constexpr LPCTSTR kValue = L"Value";
constexpr LPCTSTR kIndex = L"Index";
constexpr LPCTSTR kUnits = L"Units";

// Both configurations get their keys from here, so index 3 gives "SubDevice3" for either class.
CString keyName(int index) {
    CString key;
    key.Format(L"SubDevice%d", index);
    return key;
}
}  // namespace

// ---- CSubDeviceROConfig ------------------------------------------------------------

CSubDeviceROConfig& CSubDeviceROConfig::operator=(const CSubDeviceROConfig& other) {
    // A field added to this class has to be added here too, as well as in SetDefault, Load, Save
    // and operator==, since each of them names the fields one by one.
    m_strName = other.m_strName;
    m_nValue = other.m_nValue;
    return *this;
}

void CSubDeviceROConfig::SetDefault() {
    CDataClass::SetDefault();
    m_strName.Empty();
    m_nValue = 0;
}

// The index is dropped because this configuration has no field for it, unlike CSubDeviceRWConfig,
// which stores it.
void CSubDeviceROConfig::SetDefault(int) { SetDefault(); }

CString CSubDeviceROConfig::GetKeyName(int index) const { return keyName(index); }

bool CSubDeviceROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = node->GetValue(kName, m_strName);
    // The call stands left of && so that the value is read even when the name was not found; the
    // result is true only if both were.
    ok = node->GetValue(kValue, m_nValue) && ok;
    return ok;
}

bool CSubDeviceROConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    node->SetValue(kName, m_strName);
    node->SetValue(kValue, m_nValue);
    return true;
}

CDataClass& CSubDeviceROConfig::operator=(const CDataClass& other) {
    // An object of another type leaves this one unchanged and raises no error. *c has the exact
    // type, so the typed operator= above runs and not this one again.
    if (auto* c = dynamic_cast<const CSubDeviceROConfig*>(&other)) *this = *c;
    return *this;
}

bool CSubDeviceROConfig::operator==(const CDataClass& other) const {
    // The cast gives null for another type, which then compares as unequal.
    auto* c = dynamic_cast<const CSubDeviceROConfig*>(&other);
    return c && m_strName == c->m_strName && m_nValue == c->m_nValue;
}

// ---- CSubDeviceRWConfig ------------------------------------------------------------

CSubDeviceRWConfig& CSubDeviceRWConfig::operator=(const CSubDeviceRWConfig& other) {
    m_nIndex = other.m_nIndex;
    m_strName = other.m_strName;
    m_Units = other.m_Units;
    return *this;
}

CDataClass& CSubDeviceRWConfig::operator=(const CDataClass& other) {
    if (auto* c = dynamic_cast<const CSubDeviceRWConfig*>(&other)) *this = *c;
    return *this;
}

void CSubDeviceRWConfig::SetDefault() {
    CDataClass::SetDefault();
    m_nIndex = 0;
    m_strName.Empty();
    m_Units.SetDefault();
}

// The index is stored last because SetDefault() sets it to 0.
void CSubDeviceRWConfig::SetDefault(int index) {
    SetDefault();
    m_nIndex = index;
}

CString CSubDeviceRWConfig::GetKeyName(int index) const { return keyName(index); }

bool CSubDeviceRWConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = node->GetValue(kIndex, m_nIndex);
    // The name is read even if the index failed, so a false result can still leave some fields
    // loaded.
    ok = node->GetValue(kName, m_strName) && ok;
    // Units are optional: a subdevice without user units keeps the base units.
    if (node->FindChild(kUnits)) ok = m_Units.LoadChild(kUnits, node) && ok;
    return ok;
}

bool CSubDeviceRWConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    node->SetValue(kIndex, m_nIndex);
    node->SetValue(kName, m_strName);
    // The units are written every time, though Load also accepts a node without them; their result
    // alone decides the return value here.
    return m_Units.SaveChild(kUnits, node);
}
