// Rate matching the detectors share: the rate of an instrument's list that
// lies nearest to a wanted one, and the narrowest peak a listed rate still
// resolves. Nearness is a ratio (the larger of the two quotients), so 7 Hz
// is nearer 5 than 10 and one list serves rates from 0.01 to 100 Hz alike.
// Pure; any thread.
#pragma once

#include "kvo/win/cstring.h"

// The place in `rates` (its entries end at the first one of 0 or less) of
// the rate nearest to `rate`; of two equally near ones the first. -1 for a
// rate that is not above 0 (NaN included) or an empty list.
inline long NearestRateIndex(double rate, const double* rates) {
    if (!(rate > 0.0) || !rates) return -1;
    long best = -1;
    double bestDistance = 0.0;
    for (long i = 0; rates[i] > 0.0; ++i) {
        const double distance = rate > rates[i] ? rate / rates[i] : rates[i] / rate;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The narrowest peak, in minutes at its base, that the rate at `index` of
// `rates` (ended as above) resolves: a peak needs 20 points across its base
// to be told apart. 0 for an index outside the list.
inline double MinPeakWidthMinutes(const double* rates, int index) {
    if (!rates || index < 0) return 0.0;
    for (int i = 0; i <= index; ++i)
        if (!(rates[i] > 0.0)) return 0.0;
    return 20.0 / (rates[index] * 60.0);
}

// The pages' hint under the rate list: `format` (the module's text, taking
// the minutes) filled in; empty for an index outside the list.
inline CString FormatMinPeakWidthHint(const CString& format, const double* rates, int index) {
    CString text;
    const double minutes = MinPeakWidthMinutes(rates, index);
    if (minutes > 0.0) text.Format(format, minutes);
    return text;
}
