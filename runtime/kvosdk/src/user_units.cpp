/*
 * Holds one unit code per quantity in an array and copies, compares, loads and saves it, going
 * through the array and the key names with the same index.
 */
#include "DataClass.h"

namespace {
// The order of the keys fixes which array element each one fills; reordering them would load
// stored units into the wrong quantities.
constexpr LPCTSTR kKeys[CUserUnits::COUNT] = {L"TemperatureUnit", L"FlowUnit", L"PressureUnit", L"VolumeUnit",
                                              L"TimeUnit"};
}

CUserUnits& CUserUnits::operator=(const CUserUnits& other) {
    for (int i = 0; i < COUNT; ++i) m_nUnits[i] = other.m_nUnits[i];
    return *this;
}

void CUserUnits::SetDefault() {
    for (long& u : m_nUnits) u = 0;
}

// Units the station does not give keep their value: a station of another
// version may know fewer quantities.
bool CUserUnits::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    for (int i = 0; i < COUNT; ++i) node->GetValue(kKeys[i], m_nUnits[i]);
    return true;
}

bool CUserUnits::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    for (int i = 0; i < COUNT; ++i) node->SetValue(kKeys[i], m_nUnits[i]);
    return true;
}

CDataClass& CUserUnits::operator=(const CDataClass& other) {
    // Another type of object changes nothing.
    if (auto* u = dynamic_cast<const CUserUnits*>(&other)) *this = *u;
    return *this;
}

bool CUserUnits::operator==(const CDataClass& other) const {
    auto* u = dynamic_cast<const CUserUnits*>(&other);
    // An object of another type is unequal, whatever it holds.
    if (!u) return false;
    for (int i = 0; i < COUNT; ++i)
        if (m_nUnits[i] != u->m_nUnits[i]) return false;
    return true;
}
