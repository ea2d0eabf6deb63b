// COMGantu_LC: the pump channel object the station creates for
// CclsGantu_LC. Every IKvoBase and ILC operation is the framework's pump
// object's (COMLC over the family-B COMBase): it finds the Gantu channel by
// device number and channel through the coclass's identifier, which is the
// channel kind, and fires the channel's events at the pump and error
// connection points. It makes no registry entries of its own (the type
// library's registration carries the module's marks). Any station thread
// may call it.
#pragma once

#include "COMLC.h"
#include "GantuModuleName.h"
#include "KvoVakuGantu_h.h"

class COMGantu_LC : public COMLC<COMGantu_LC, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LC, &DIID_ILCEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMGantu_LC() = default;
    ~COMGantu_LC() override = default;
};
