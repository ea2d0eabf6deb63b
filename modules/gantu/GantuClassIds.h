// The class identifier of the Gantu pump channel, as the device, the factory
// and the channel look it up. The type library will name the same identifier
// for the coclass; this is the module core's own copy so that the core
// compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {62E23A12-2924-4207-A8AD-6B9307109F8E}
KVO_DEFINE_GUID(GANTU_CLSID_LC, 0x62E23A12, 0x2924, 0x4207, 0xA8, 0xAD, 0x6B, 0x93, 0x07, 0x10, 0x9F, 0x8E);
