// The class identifiers of the Tavra subdevice kinds, as the device, the
// factory and the subdevices look them up. The type library names the same
// identifiers for the coclasses; these are the module core's own copies so
// that the core compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {DFDA80B1-DAEB-4C39-AC22-7E9030C0C6E3}
KVO_DEFINE_GUID(TAVRA_CLSID_DETECTOR, 0xDFDA80B1, 0xDAEB, 0x4C39, 0xAC, 0x22, 0x7E, 0x90, 0x30, 0xC0, 0xC6, 0xE3);
// {E4A5321E-B80E-48BE-B910-E5DB689CDD2F}
KVO_DEFINE_GUID(TAVRA_CLSID_MATHDETECTOR, 0xE4A5321E, 0xB80E, 0x48BE, 0xB9, 0x10, 0xE5, 0xDB, 0x68, 0x9C, 0xDD, 0x2F);
// {525965A2-8003-4FA2-9044-807D529DD6AC}
KVO_DEFINE_GUID(TAVRA_CLSID_PDADETECTOR, 0x525965A2, 0x8003, 0x4FA2, 0x90, 0x44, 0x80, 0x7D, 0x52, 0x9D, 0xD6, 0xAC);
