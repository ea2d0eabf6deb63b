// The class identifiers of the OrvexDAD subdevice kinds, as the device, the
// factory and the stream delivery look them up. The type library names the
// same identifiers for the coclasses; these are the module core's own copies
// so that the core compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {6E1A3C52-0B7D-4F1E-9A53-2D8C41F07A11}
KVO_DEFINE_GUID(ORVEXDAD_CLSID_DETECTOR, 0x6E1A3C52, 0x0B7D, 0x4F1E, 0x9A, 0x53, 0x2D, 0x8C, 0x41, 0xF0, 0x7A, 0x11);
// {B04F9E27-61C3-4A8D-8E12-7F5A93C2D4E6}
KVO_DEFINE_GUID(ORVEXDAD_CLSID_PDADETECTOR, 0xB04F9E27, 0x61C3, 0x4A8D, 0x8E, 0x12, 0x7F, 0x5A, 0x93, 0xC2, 0xD4, 0xE6);
