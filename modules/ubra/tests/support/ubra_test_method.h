// Support of the Ubra pump tests: a pump method of the test's own - the
// pump gradient and a pump-specific part with the auxiliary-pump fields -
// that offers IUbraPumpFields as the module's method does, so that the
// protocol's method transfers and the runner's gradient are tested apart
// from the method classes.
#pragma once

#include "LCPoolMethod.h"
#include "PumpGradient.h"
#include "Ubra_LC/UbraPumpFields.h"

namespace ubra_test {

class UbraTestSpecific : public CLCSpecificMethod {
public:
    CSpecificMethod& operator=(const CSpecificMethod& other) override {
        CLCSpecificMethod::operator=(other);
        if (auto* o = dynamic_cast<const UbraTestSpecific*>(&other)) m_Fields = o->m_Fields;
        return *this;
    }
    UBRA_PUMP_FIELDS m_Fields;
};

class UbraTestMethod : public CLCPoolMethod<UbraTestSpecific>, public IUbraPumpFields {
public:
    LPCTSTR GetClassName() const override { return L"UbraTestMethod"; }
    UbraTestSpecific* Specific() const { return dynamic_cast<UbraTestSpecific*>(GetSpecific()); }
    CPumpGradient* Gradient() const { return dynamic_cast<CPumpGradient*>(GetCommon()); }
    UBRA_PUMP_FIELDS GetUbraPumpFields() const override { return Specific()->m_Fields; }
    void SetUbraPumpFields(const UBRA_PUMP_FIELDS& fields) override { Specific()->m_Fields = fields; }
};

}  // namespace ubra_test
