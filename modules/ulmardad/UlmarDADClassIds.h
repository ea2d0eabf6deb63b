// The class identifier of the UlmarDAD detector channel kind: the runtime,
// the factory, the device and the stream find the channels by it.
#pragma once

#include "kvo/win/types.h"

// {8F4B4C23-5AA1-458E-9BFB-2F62075A488C}
constexpr GUID ULMARDAD_CLSID_DETECTOR = {0x8F4B4C23, 0x5AA1, 0x458E, {0x9B, 0xFB, 0x2F, 0x62, 0x07, 0x5A, 0x48, 0x8C}};
