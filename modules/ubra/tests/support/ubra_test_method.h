// Support of the Ubra pump tests: a pump method of the test's own - the
// pump gradient and a pump-specific part with the auxiliary-pump fields,
// which offers IUbraMethodFields as the module's pump part does - so that
// the protocol's method transfers and the runner's gradient are tested
// apart from the method classes.
#pragma once

#include "LCPoolMethod.h"
#include "PumpGradient.h"
#include "Ubra_LC/UbraMethodFields.h"

namespace ubra_test {

class UbraTestSpecific : public CLCSpecificMethod, public IUbraMethodFields {
public:
    UBRA_AUX_METHOD_FIELDS GetUbraAuxFields() const override { return m_Fields; }
    void SetUbraAuxFields(const UBRA_AUX_METHOD_FIELDS& fields) override { m_Fields = fields; }
    CSpecificMethod& operator=(const CSpecificMethod& other) override {
        CLCSpecificMethod::operator=(other);
        if (auto* o = dynamic_cast<const UbraTestSpecific*>(&other)) m_Fields = o->m_Fields;
        return *this;
    }
    UBRA_AUX_METHOD_FIELDS m_Fields;
};

class UbraTestMethod : public CLCPoolMethod<UbraTestSpecific> {
public:
    LPCTSTR GetClassName() const override { return L"UbraTestMethod"; }
    UbraTestSpecific* Specific() const { return dynamic_cast<UbraTestSpecific*>(GetSpecific()); }
    CPumpGradient* Gradient() const { return dynamic_cast<CPumpGradient*>(GetCommon()); }
    UBRA_AUX_METHOD_FIELDS GetUbraAuxFields() const { return Specific()->m_Fields; }
    void SetUbraAuxFields(const UBRA_AUX_METHOD_FIELDS& fields) { Specific()->m_Fields = fields; }
};

}  // namespace ubra_test
