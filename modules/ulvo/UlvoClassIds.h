// The class identifier of the Ulvo detector subdevice kind, as the device,
// the factory and the subdevice look it up. The type library's detector
// coclass carries the same identifier; this is the module core's own copy so
// that the core compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {6C1F0E52-3B7A-4D0E-9C8B-2F5A41D7E913}
KVO_DEFINE_GUID(ULVO_CLSID_DETECTOR, 0x6C1F0E52, 0x3B7A, 0x4D0E, 0x9C, 0x8B, 0x2F, 0x5A, 0x41, 0xD7, 0xE9, 0x13);
