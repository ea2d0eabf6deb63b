// FCTableRow: one row of the fraction table: a time window of the run, the
// volume per tube, and the condition on one detector signal (by its
// position in the method's signal names) that opens and closes fractions
// in the window. Part of the method: loaded, saved, copied and compared
// with it, on whichever thread holds the method.
#pragma once

#include "KeyNode.h"
#include "kvo/win/cstring.h"

struct FCTableRow {
    // Filter lengths the collector's signal filter accepts.
    static constexpr int kMinFilter = 1;
    static constexpr int kMaxFilter = 255;

    CString Name;
    double StartTime = 0.0;  // run minutes
    double StopTime = 1.0;
    double FracVolume = 1.0;  // ml per tube
    int Index = 0;            // signal position
    int Condition = 1;        // 0..7, collect all by default
    double StartLevel = 0.0;
    double StopLevel = 0.0;
    double StartSlope = 0.0;
    double StopSlope = 0.0;
    int Filter = 1;

    // Every key, in field order.
    void Save(CKeyNode* node) const;
    // Every key is attempted; true only when all eleven were there. A
    // missing key leaves its field as it was; a filter below 1 becomes 1.
    bool Load(const CKeyNode* node);
    // Names compare exactly, numbers exactly.
    bool operator==(const FCTableRow& other) const;
};
