// RackRecord: one rack definition as the collector describes it (its rack
// type number, name, tube grid, tube volume and height). The device reads
// them when it connects and keeps them in reading order; the information
// report shows them. A plain value; any thread that holds a copy.
#pragma once

#include "kvo/win/cstring.h"

struct RackRecord {
    int Id = 0;
    CString Name;
    unsigned Columns = 0;
    unsigned Rows = 0;
    int Tubes = 0;
    double Volume = 0.0;  // ml
    double Height = 0.0;  // mm

    // "X (6x8, 8ml, 100mm)".
    CString GetText() const;
};
