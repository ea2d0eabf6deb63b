// The class identifier of the Pemra collector subdevice, as the device, the
// factory and the subdevice look it up. The type library (KvoVakuPemra.idl)
// names the same identifier for the collector coclass; this is the module
// core's own copy so that the core compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {6C1F2B84-3E5D-4A97-9B0E-2D8C71F4A5B3}
KVO_DEFINE_GUID(PEMRA_CLSID_FRC, 0x6C1F2B84, 0x3E5D, 0x4A97, 0x9B, 0x0E, 0x2D, 0x8C, 0x71, 0xF4, 0xA5, 0xB3);
