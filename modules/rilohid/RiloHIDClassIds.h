// The class identifier of the RiloHID signal subdevice kind (coclass
// CclsRiloHID_SignalAuxiliary): the runtime, the factory and the device find
// the four signal subdevices, their states, protocols, methods and prints by
// it.
#pragma once

#include "kvo/win/types.h"

// {38BFA071-F9E0-4BA2-89B3-19EE4A6056F1}
constexpr GUID RILOHID_CLSID_SIGNAL = {0x38BFA071, 0xF9E0, 0x4BA2, {0x89, 0xB3, 0x19, 0xEE, 0x4A, 0x60, 0x56, 0xF1}};
