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
