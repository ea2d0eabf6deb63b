// kvo::sdk::familyb::COMBaseProperty: the method editor ("property control")
// as the family-B modules (pumps, thermostat, the second diode-array
// detector, the signal box) build it. It is the family-A control
// (::COMBaseProperty) on the kind's family-B property interface, which adds
// OldMethod, with the family-B rule of which standard items are enabled:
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

namespace kvo::sdk::familyb {

template <class T, class Itf, class PoolMethod, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice>
class ATL_NO_VTABLE COMBaseProperty : public ::COMBaseProperty<T, Itf, PoolMethod, plibid, pclsid, pclsidSubDevice> {
public:
    // The station names the method it replaces; the control keeps nothing
    // of it.
    HRESULT OldMethod(BSTR /*AName*/) override { return S_OK; }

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
