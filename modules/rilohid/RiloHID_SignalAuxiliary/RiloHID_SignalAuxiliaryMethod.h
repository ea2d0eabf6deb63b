// CRiloHID_SignalAuxiliaryMethod: the method of a RiloHID signal. The box
// takes no settings, so the method carries only the runtime's part; like a
// thermostat's it has no shared parts, and copies and comparisons insist on
// another signal method.
//
// Owned by the subdevice (and by the property control, the print); station
// and window threads, under the owner's guard.
#pragma once

#include "PartlessMethod.h"

class CRiloHID_SignalAuxiliaryMethod : public CPartlessPoolMethod<CRiloHID_SignalAuxiliaryMethod> {
public:
    static constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\CRiloHID_SignalAuxiliaryMethod";
    static constexpr LPCTSTR kKindCast = L"dynamic_cast<const CRiloHID_SignalAuxiliaryMethod *>(& a)";
    using CPartlessPoolMethod<CRiloHID_SignalAuxiliaryMethod>::operator=;

    CRiloHID_SignalAuxiliaryMethod() { SetDefault(); }

    LPCTSTR GetClassName() const override { return L"RILOHID_SignalAuxiliaryMethod"; }
};
