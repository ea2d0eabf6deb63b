// The class identifiers the Nerio module's core looks subdevices and
// method kinds up by: the collector subdevice and the mark-table extension
// (whose identifier the device also names to the station). The type library
// will name the same identifiers; these are the core's own copies so that
// the core compiles without the generated headers.
#pragma once

#include "kvo/win/guid.h"

// {238A0ABD-34E5-496D-B8A4-72A7474F799F}
KVO_DEFINE_GUID(NERIO_CLSID_FRC, 0x238A0ABD, 0x34E5, 0x496D, 0xB8, 0xA4, 0x72, 0xA7, 0x47, 0x4F, 0x79, 0x9F);
// {82269700-1E5E-4107-A0CB-691A826FBCD6}
KVO_DEFINE_GUID(NERIO_CLSID_MARK_TABLE_EXTENSION, 0x82269700, 0x1E5E, 0x4107, 0xA0, 0xCB, 0x69, 0x1A, 0x82, 0x6F,
                0xBC, 0xD6);
// The mark-table extension's print object and property control, and the
// module's type library.
// {CE740398-71A1-4182-BDBC-BF87BB53087F}
KVO_DEFINE_GUID(NERIO_CLSID_MARK_TABLE_EXTENSION_PRINT, 0xCE740398, 0x71A1, 0x4182, 0xBD, 0xBC, 0xBF, 0x87, 0xBB, 0x53,
                0x08, 0x7F);
// {718E6B3A-347A-4D53-8EC7-E4912E9C0865}
KVO_DEFINE_GUID(NERIO_CLSID_MARK_TABLE_EXTENSION_PROPERTY, 0x718E6B3A, 0x347A, 0x4D53, 0x8E, 0xC7, 0xE4, 0x91, 0x2E,
                0x9C, 0x08, 0x65);
// {F8465EF5-806D-45EF-8ADC-DD89D0AEEE3C}
KVO_DEFINE_GUID(NERIO_LIBID, 0xF8465EF5, 0x806D, 0x45EF, 0x8A, 0xDC, 0xDD, 0x89, 0xD0, 0xAE, 0xEE, 0x3C);
