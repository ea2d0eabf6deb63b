// What the thermostat's three method pages share: the edited method and the
// read-only configuration's limits, both found through the page's property
// control. The pages ask their owner only for what the family-B property
// control offers every kind (GetSubDeviceRWConfig, GetROConfig), so the
// thermostat's control hosts them as it is and tests host them with a
// stand-in owner. Window thread.
#pragma once

#include "HeliqMethodLimits.h"
#include "Heliq_ThermostatMethod.h"
#include "kvobase.h"

// The page's method; null (reported: "GetProperty()" without an owner,
// "pMethod" without a method) when the page cannot exchange anything.
template <class Page>
CHeliq_ThermostatMethod* HeliqPageMethod(const Page& page, LPCTSTR source) {
    if (!page.GetProperty()) {
        KvoAssertFailed(source, __LINE__, L"GetProperty()");
        return nullptr;
    }
    CHeliq_ThermostatMethod* method = page.GetPoolMethod();
    if (!method) KvoAssertFailed(source, __LINE__, L"pMethod");
    return method;
}

// The limits of the owner's read-only configuration; without one (reported,
// "pRO") the defaults of a configuration nothing was read into: 0 to 80
// degrees Celsius and no input/output settings.
template <class Property>
HeliqMethodLimits HeliqPageLimits(Property* property, LPCTSTR source) {
    HeliqMethodLimits limits;
    if (!property || !GetHeliqMethodLimits(property->GetROConfig(), limits)) KvoAssertFailed(source, __LINE__, L"pRO");
    return limits;
}
