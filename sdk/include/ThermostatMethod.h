// CThermostatMethod: the method base of every column thermostat. It adds no
// data to the runtime's method; it only insists that a copy or comparison
// meets another thermostat method, so that a thermostat's own method never
// takes over parts of a method of another kind.
//
// A thermostat shares no common part with other subdevices of its device and
// keeps every field in its own class (CPartlessPoolMethod).
//
// The thermostat subdevice owns its method; the station's thread, the
// property control's pages and the print load, save, copy and compare it,
// and the protocol reads it on the polling thread under the owner's guard.
// The object has no lock of its own beyond the pool's.
#pragma once

#include "PartlessMethod.h"

class CThermostatMethod : public CPartlessPoolMethod<CThermostatMethod> {
public:
    // The source name of the thermostat method's reports.
    static constexpr LPCTSTR kSource = L"CThermostatMethod";
    static constexpr LPCTSTR kKindCast = L"dynamic_cast<const CThermostatMethod *>(& a)";
    using CPartlessPoolMethod<CThermostatMethod>::operator=;
};
