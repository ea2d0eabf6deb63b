// CRiloHID_SignalAuxiliaryMethod: the method of a RiloHID signal subdevice.
// The box takes no settings, so the method carries only the runtime's part;
// it insists that copies and comparisons meet another signal method, so that
// the property control never takes over a method of another kind. Like a
// thermostat's it has no shared parts.
//
// Owned by the subdevice (and by the property control, the print); station
// and window threads, under the owner's guard.
#pragma once

#include "DataClass.h"

class CRiloHID_SignalAuxiliaryMethod : public CBasePoolMethod {
public:
    static constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\CRiloHID_SignalAuxiliaryMethod";

    CRiloHID_SignalAuxiliaryMethod();
    // The pool's attachment and lock stay the new method's own.
    CRiloHID_SignalAuxiliaryMethod(const CRiloHID_SignalAuxiliaryMethod& other);
    CRiloHID_SignalAuxiliaryMethod& operator=(const CRiloHID_SignalAuxiliaryMethod& other) {
        operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"RILOHID_SignalAuxiliaryMethod"; }
    // The runtime method's defaults: there are no parts to reset.
    void SetDefault() override { CMethod::SetDefault(); }
    // False for a null node, else the runtime method's.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The runtime's part; another kind is reported (the part is taken all
    // the same) / unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return nullptr; }
    CSpecificMethod* GetSpecific() const override { return nullptr; }
};
