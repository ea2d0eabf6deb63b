// COMHeliq_Thermostat: the thermostat object the station creates for
// CclsHeliq_Thermostat. Every IKvoBase operation is the framework's
// thermostat object's (COMThermostat over the family-B COMBase): it finds the
// Heliq thermostat by device number and channel through the coclass's
// identifier, which is the subdevice kind, and fires the thermostat's events
// at the thermostat and error connection points. It makes no registry
// entries of its own (the type library's registration carries the module's
// marks). Any station thread may call it.
#pragma once

#include "COMThermostat.h"
#include "HeliqModuleName.h"
#include "KvoVakuHeliq_h.h"

class COMHeliq_Thermostat : public COMThermostat<COMHeliq_Thermostat, &LIBID_LibVakuHeliq, &CLSID_CclsHeliq_Thermostat,
                                                 &DIID_IThermostatEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMHeliq_Thermostat() = default;
    ~COMHeliq_Thermostat() override = default;
};
