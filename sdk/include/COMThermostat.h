// COMThermostat: the column thermostat's subdevice object, the family-B
// COMBase on IThermostat. IThermostat adds nothing to IKvoBase, so every
// operation is the shared subdevice object's: the station hands the
// thermostat's method through IKvoBase::SetMethod and reads it through
// IKvoBase::GetMethod, and the object fires the thermostat's events through
// the generic kind-events proxy. Each thermostat module completes it with
// its own class (COMHeliq_Thermostat), which adds nothing either.
//
// Template arguments: the module class, its type library, the coclass, the
// thermostat events identifier and the module's internal name. Called on
// the station's threads (multi-threaded model).
#pragma once

#include "familyb/COMBase.h"

template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMThermostat
    : public kvo::sdk::familyb::COMBase<IThermostat,
                                        kvo::sdk::familyb::KindEventsProxy<T, I_ThermostatEvents, pdiid>, pdiid, T,
                                        pclsid> {};
