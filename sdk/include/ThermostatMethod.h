// CThermostatMethod: the method base of every column thermostat. It adds no
// data to the runtime's method; it only insists that a copy or comparison
// meets another thermostat method, so that a thermostat's own method never
// takes over parts of a method of another kind.
//
// The thermostat subdevice owns its method; the station's thread, the
// property control's pages and the print load, save, copy and compare it,
// and the protocol reads it on the polling thread under the owner's guard.
// The object has no lock of its own.
#pragma once

#include "DataClass.h"

class CThermostatMethod : public CMethod {
public:
    CThermostatMethod() = default;
    CThermostatMethod(const CThermostatMethod&) = default;

    // False for a null node, else the runtime method's load.
    bool Load(CKeyNode* node) override;
    // The runtime base's copy; another kind of method is reported (and the
    // base part is still taken).
    CDataClass& operator=(const CDataClass& other) override;
    // False when the base parts differ or the other is no thermostat method
    // (reported).
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // The source name of the thermostat method's reports.
    static constexpr LPCTSTR kSource = L"CThermostatMethod";
};
