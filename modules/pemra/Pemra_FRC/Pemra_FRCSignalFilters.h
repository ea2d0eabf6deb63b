// CPemra_FRCSignalFilters: the collector subdevice's filters, one CFRCValue
// per signal number, behind the filter lock.
//
// The subdevice owns it. Samples arrive on the station's calling thread
// while the collection worker reads levels and sets filter lengths as it
// takes up a row: every access takes the one lock, so a level and its slope
// are always read as a pair. A number not seen before gets a new filter
// (length 1) on first use.
#pragma once

#include <map>
#include <mutex>

#include "FRCValue.h"

class CPemra_FRCSignalFilters {
public:
    // The filter of `number` gets the length (clamped to 1..256) and starts
    // anew.
    bool SetSignalFilter(long number, int length);
    // The filter of `number` forgets its samples; its length stays.
    bool ResetSignalFilter(long number);
    // The filtered level and slope of `number` (either pointer may be
    // null); false while the filter has had no sample since it was reset.
    bool GetSignalLevel(long number, double* level, double* slope);
    // The samples in order through the filter of `number`; `level` and
    // `slope` get the result after the last one. False (outputs unchanged)
    // without samples.
    bool PutSamples(long number, const double* samples, long count, double& level, double& slope);

private:
    std::mutex m_Lock;
    std::map<long, CFRCValue> m_Filters;
};
