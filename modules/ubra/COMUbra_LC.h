// COMUbra_LC: the pump object the station creates for CclsUbra_LC. Every
// IKvoBase and ILC operation is the framework's pump object's (COMLC over
// the family-B COMBase): it finds the Ubra pump by device number and channel
// through the coclass's identifier, which is the pump subdevice's kind, and
// fires the pump's events at the pump and error connection points. It makes
// no registry entries of its own (the type library's registration carries
// the module's marks). Any station thread may call it.
#pragma once

#include "COMLC.h"
#include "KvoVakuUbra_h.h"
#include "UbraModuleName.h"

class COMUbra_LC : public COMLC<COMUbra_LC, &LIBID_LibVakuUbra, &CLSID_CclsUbra_LC, &DIID_ILCEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMUbra_LC() = default;
    ~COMUbra_LC() override = default;
};
