// The Pemra collector's rack types: what a rack type number means in tubes,
// tube volume and name, and how tube numbers run over the two rack
// positions (rack A first, then rack B, from 1).
//
// Pure functions of the two rack types, used by the method and its check,
// the read-only configuration, the worker, the pages and the print; any
// thread. A type number the module does not know is no rack: 0 tubes of
// 0 ml.
#pragma once

#include "kvo/win/cstring.h"

enum ePemraRackType {
    PEMRA_RACK_NONE = 0,
    PEMRA_RACK_RK8 = 1,   // 6 x 8 tubes of 8 ml
    PEMRA_RACK_RK21 = 2,  // 6 x 6 tubes of 21 ml
    PEMRA_RACK_RK40 = 3,  // 4 x 6 tubes of 40 ml
};

CString RackTypeText(int type);
int TubeCount(int type);
double TubeVolume(int type);
// Tubes of both positions together: the last valid tube number.
int TotalTubes(int typeA, int typeB);
// The smaller tube volume of the racks present (0 when neither is): a
// fraction must fit any tube it may go to.
double MinTubeVolume(int typeA, int typeB);
// "A<n>" or "B<n>" for a tube on rack A or B, "--" for a tube number on
// neither.
CString TubeName(int typeA, int typeB, int tube);
