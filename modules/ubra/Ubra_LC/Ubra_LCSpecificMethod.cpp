/*
 * Keeps a pump method's auxiliary-pump values beside the runtime's own part, which the base class
 * handles before the loops here touch the extra fields. The get and set pair moves the same values
 * as one struct, and the lookup at the end finds that interface from a pool method. Values pass
 * through without unit conversion, so a caller converts to ml/min and MPa first.
 */
#include "Ubra_LCSpecificMethod.h"

#include "EqualWithin.h"
#include "KeyNode.h"
#include "PoolMethod.h"
#include "Units.h"
#include "kvobase.h"

namespace {

using M = CUbra_LCSpecificMethod;
constexpr LPCTSTR kSource = L"Ubra_LC\\CUbra_LCSpecificMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUbra_LCSpecificMethod *>(& a)";
constexpr double kTolerance = 1e-6;
// The pressure limits a new method gives the pump (MPa).
constexpr double kDefaultLowLimit = 0.0;
constexpr double kDefaultHighLimit = 7.0;

// One table drives defaults, save, load, copy and compare.
struct UbraField {
    LPCTSTR key;
    double M::*value;
    double byDefault;
};
// A further field needs a row here and also a place in GetUbraAuxFields and SetUbraAuxFields,
// which name their members without the table.
constexpr UbraField kUbraFields[] = {
    {L"AuxInitFlow", &M::m_dAuxInitFlow, UBRA_AUX_METHOD_FIELDS{}.AuxInitFlow},
    {L"AuxLowPressureLimit", &M::m_dAuxLowPressureLimit, UBRA_AUX_METHOD_FIELDS{}.AuxLowPressureLimit},
    {L"AuxHighPressureLimit", &M::m_dAuxHighPressureLimit, UBRA_AUX_METHOD_FIELDS{}.AuxHighPressureLimit},
};

}  // namespace

CUbra_LCSpecificMethod::CUbra_LCSpecificMethod() { CUbra_LCSpecificMethod::SetDefault(); }

void CUbra_LCSpecificMethod::SetDefault() {
    CLCSpecificMethod::SetDefault();
    // Comes after the base defaults so that 0 to 7 MPa replaces whatever limits they set.
    SetPressureLimits(kDefaultLowLimit, kDefaultHighLimit, CPressure::pu_MPa);
    for (const auto& f : kUbraFields) this->*f.value = f.byDefault;
}

CSpecificMethod& CUbra_LCSpecificMethod::operator=(const CSpecificMethod& other) {
    CLCSpecificMethod::operator=(other);
    auto* o = dynamic_cast<const CUbra_LCSpecificMethod*>(&other);
    if (!o) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    for (const auto& f : kUbraFields) this->*f.value = o->*f.value;
    return *this;
}

bool CUbra_LCSpecificMethod::operator==(const CSpecificMethod& other) const {
    auto* o = dynamic_cast<const CUbra_LCSpecificMethod*>(&other);
    if (!o) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (!CLCSpecificMethod::operator==(other)) return false;
    for (const auto& f : kUbraFields)
        if (!IsEqualWithin(this->*f.value, o->*f.value, kTolerance)) return false;
    return true;
}

void CUbra_LCSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CLCSpecificMethod::Save(node);
    for (const auto& f : kUbraFields) node->SetValue(f.key, this->*f.value);
}

bool CUbra_LCSpecificMethod::Load(CKeyNode* node) {
    if (!node || !CLCSpecificMethod::Load(node)) return false;
    bool ok = true;
    // GetValue stands left of && so that it still runs once ok is false; the other order would
    // skip the keys after a missing one. A failed load can therefore leave some fields already
    // replaced.
    for (const auto& f : kUbraFields) ok = node->GetValue(f.key, &(this->*f.value)) && ok;
    return ok;
}

UBRA_AUX_METHOD_FIELDS CUbra_LCSpecificMethod::GetUbraAuxFields() const {
    return {m_dAuxInitFlow, m_dAuxLowPressureLimit, m_dAuxHighPressureLimit};
}

void CUbra_LCSpecificMethod::SetUbraAuxFields(const UBRA_AUX_METHOD_FIELDS& fields) {
    m_dAuxInitFlow = fields.AuxInitFlow;
    m_dAuxLowPressureLimit = fields.AuxLowPressureLimit;
    m_dAuxHighPressureLimit = fields.AuxHighPressureLimit;
}

IUbraMethodFields* GetUbraMethodFields(CBasePoolMethod* method) {
    // Casts across from the runtime's part to the interface; null for a null method, a method
    // without a specific part, or a part of another kind.
    return method ? dynamic_cast<IUbraMethodFields*>(method->GetSpecific()) : nullptr;
}
