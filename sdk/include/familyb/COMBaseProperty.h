// kvo::sdk::familyb::COMBaseProperty: the method editor ("property control")
// as the family-B modules (pumps, thermostat, the second diode-array
// detector, the signal box) build it. It is the family-A control
// (::COMBaseProperty) on the kind's family-B property interface, with
// OldMethod where that interface has it (the thermostat's has not), and the
// family-B rule of which standard items are enabled:
// the load, hardware-configuration, status and subject items follow only
// the binding, never the subdevice's state or the read-only flag.
//
// Owned by the station through COM like the family-A control; every method
// and handler runs on the station's user-interface thread.
//
// Template arguments as ::COMBaseProperty's.
#pragma once

// The family-A template of the same name, not this file.
#include "../COMBaseProperty.h"

#include <type_traits>

namespace kvo::sdk::familyb {

// OldMethod for the interfaces that name the replaced method.
template <class Base, bool kHasOldMethod>
class ATL_NO_VTABLE OldMethodSlot : public Base {};

template <class Base>
class ATL_NO_VTABLE OldMethodSlot<Base, true> : public Base {
public:
    // The station names the method it replaces; the control keeps nothing
    // of it.
    HRESULT OldMethod(BSTR /*AName*/) override { return S_OK; }
};

template <class T, class Itf, class PoolMethod, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice>
class ATL_NO_VTABLE COMBaseProperty
    : public OldMethodSlot<::COMBaseProperty<T, Itf, PoolMethod, plibid, pclsid, pclsidSubDevice>,
                           std::is_base_of_v<IBaseOldProperty, Itf>> {
public:
    // Roles 2, 5 and 8 never, 6 always; 1, 3, 4 and 7 while bound; roles
    // outside the table count as enabled.
    bool IsControlEnabled(int role) override {
        switch (role) {
        case 2:
        case 5:
        case 8: return false;
        case 1:
        case 3:
        case 4:
        case 7: return !this->m_bFakeConfig;
        default: return true;
        }
    }
};

}  // namespace kvo::sdk::familyb
