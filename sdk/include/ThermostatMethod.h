// CThermostatMethod: the method base of every column thermostat. It adds no
// data to the runtime's method; it only insists that a copy or comparison
// meets another thermostat method, so that a thermostat's own method never
// takes over parts of a method of another kind.
//
// The runtime's subdevices hold their methods as pool methods, so a
// thermostat method is one too, but one without parts: a thermostat shares
// no common part with other subdevices of its device and keeps every field
// in its own class. The data operations are therefore the runtime method's,
// never the pool's part-wise ones.
//
// The thermostat subdevice owns its method; the station's thread, the
// property control's pages and the print load, save, copy and compare it,
// and the protocol reads it on the polling thread under the owner's guard.
// The object has no lock of its own beyond the pool's.
#pragma once

#include "DataClass.h"

class CThermostatMethod : public CBasePoolMethod {
public:
    CThermostatMethod() : CBasePoolMethod(FALSE) {}
    // The pool's attachment and lock stay the new method's own.
    CThermostatMethod(const CThermostatMethod& other) : CBasePoolMethod(FALSE) {
        CMethod::operator=(static_cast<const CDataClass&>(other));
    }

    void SetDefault() override;
    // False for a null node, else the runtime method's load.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The runtime base's copy; another kind of method is reported (and the
    // base part is still taken).
    CDataClass& operator=(const CDataClass& other) override;
    // False when the base parts differ or the other is no thermostat method
    // (reported).
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // Nothing to share, so binding always succeeds and there are no parts.
    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return nullptr; }
    CSpecificMethod* GetSpecific() const override { return nullptr; }

    // The source name of the thermostat method's reports.
    static constexpr LPCTSTR kSource = L"CThermostatMethod";
};
