// The class identifier of the Heliq thermostat subdevice kind (coclass
// CclsHeliq_Thermostat): the runtime, the factory and the device find the
// thermostat by it.
#pragma once

#include "kvo/win/types.h"

// {0965C1D7-C9C0-4B13-9BCC-5D2032E5AB8F}
constexpr GUID HELIQ_CLSID_THERMOSTAT = {0x0965C1D7, 0xC9C0, 0x4B13, {0x9B, 0xCC, 0x5D, 0x20, 0x32, 0xE5, 0xAB, 0x8F}};
