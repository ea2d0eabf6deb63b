// COMRiloHID_SignalAuxiliary: the signal object the station creates for
// CclsRiloHID_SignalAuxiliary. Every IKvoBase and IInfo operation is the
// framework's auxiliary object's (COMAuxiliary over the family-B COMBase):
// it finds the RiloHID signal by device number and channel through the
// coclass's identifier, which is the subdevice kind, and fires the signal's
// events (new samples, the box's input edges) at the auxiliary and error
// connection points. Any station thread may call it.
#pragma once

#include "COMAuxiliary.h"
#include "KvoVakuRiloHID_h.h"
#include "RiloHIDModuleName.h"

class COMRiloHID_SignalAuxiliary
    : public COMAuxiliary<COMRiloHID_SignalAuxiliary, &LIBID_LibVakuRiloHID, &CLSID_CclsRiloHID_SignalAuxiliary,
                          &DIID_IAuxiliaryEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMRiloHID_SignalAuxiliary() = default;
    ~COMRiloHID_SignalAuxiliary() override = default;
};
