// The class identifiers of the Qor subdevice kinds, as the device, the
// factory and the stream parser look them up. The type library names the
// same identifiers for the coclasses; these are the module core's own copies
// so that the core compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {C4C255FD-59C8-4BB0-926F-6AFEC8F04457}
KVO_DEFINE_GUID(QOR_CLSID_DETECTOR, 0xC4C255FD, 0x59C8, 0x4BB0, 0x92, 0x6F, 0x6A, 0xFE, 0xC8, 0xF0, 0x44, 0x57);
// {22AAD801-85AC-4B7C-8DA0-6E41309FDF02}
KVO_DEFINE_GUID(QOR_CLSID_PDADETECTOR, 0x22AAD801, 0x85AC, 0x4B7C, 0x8D, 0xA0, 0x6E, 0x41, 0x30, 0x9F, 0xDF, 0x02);
