// The class identifier of the Ubra pump subdevice, as the device, the
// factory and the subdevice look it up. The type library names the same
// identifier for the pump's coclass; this is the module core's own copy so
// that the core compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {6A3318EC-0DE1-4C91-9BA7-DA017DA5D3E7}
KVO_DEFINE_GUID(UBRA_CLSID_LC, 0x6A3318EC, 0x0DE1, 0x4C91, 0x9B, 0xA7, 0xDA, 0x01, 0x7D, 0xA5, 0xD3, 0xE7);
