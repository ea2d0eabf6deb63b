/*
 * CMethod does the actual loading, saving, copying and comparing, while this class refuses null
 * nodes beforehand and checks the other object's type afterwards.
 */
#include "ThermostatMethod.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kThermostatCast = L"dynamic_cast<const CThermostatMethod *>(& a)";
}

void CThermostatMethod::SetDefault() { CMethod::SetDefault(); }

bool CThermostatMethod::Load(CKeyNode* node) {
    if (!node) return false;
    return CMethod::Load(node);
}

bool CThermostatMethod::Save(CKeyNode* node) {
    if (!node) return false;
    return CMethod::Save(node);
}

CDataClass& CThermostatMethod::operator=(const CDataClass& other) {
    CMethod::operator=(other);
    if (!dynamic_cast<const CThermostatMethod*>(&other)) KvoAssertFailed(kSource, __LINE__, kThermostatCast);
    return *this;
}

bool CThermostatMethod::operator==(const CDataClass& other) const {
    if (!CMethod::operator==(other)) return false;
    // Equal base parts are not enough: an object of another class raises an assertion report and
    // compares unequal.
    if (!dynamic_cast<const CThermostatMethod*>(&other)) {
        KvoAssertFailed(kSource, __LINE__, kThermostatCast);
        return false;
    }
    return true;
}
