// The digital-output modes the detectors share: off, remote, on above S1,
// on above S2, on inside and outside the window S1..S2, and the modes that
// follow inputs or faults. Which modes compare the signal with which
// threshold decides which threshold a method page lets the user edit. Any
// thread.
#pragma once

// Whether threshold S1 (index 0) or S2 (index 1) is used by a mode of a
// digital output; only bit 0 of the index counts.
inline bool IsOutputUsedByMode(int thresholdIndex, int outputMode) {
    const bool s2 = (thresholdIndex & 1) != 0;
    switch (outputMode) {
        case 2: return !s2;
        case 3: return s2;
        case 4:
        case 5: return true;
        default: return false;
    }
}
