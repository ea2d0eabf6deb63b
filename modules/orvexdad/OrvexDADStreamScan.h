// CStreamScan: the last spectrum line the OrvexDAD detector streamed, decoded
// (values and range flags from one nm to the next), with its smoothed values
// and the output values the channel and spectral detectors read.
//
// A plain record. The device's stream (COrvexDADStream) owns the live one and
// writes it on the receive thread under its lock; everybody else reads a copy
// taken under that lock, so that start, count and values always belong to the
// same line. The decoders and tests fill their own.
#pragma once

#include "kvo/win/types.h"

// Capacity of every array of the scan: the detector's widest spectrum at 1 nm.
constexpr int ORVEXDAD_SCAN_POINTS = 608;

// Range flags of a value.
enum OrvexDADRangeFlag : int {
    ORVEXDAD_IN_RANGE = 0,
    ORVEXDAD_OVER_RANGE = 1,
    ORVEXDAD_UNDER_RANGE = 2,
};

class CStreamScan {
public:
    CStreamScan() { Clear(); }

    // All zero, the first wavelength at 200 nm (a new device's scan).
    void Clear();

    int m_nState = 0;      // the instrument's state
    DWORD m_dwErrors = 0;  // its error bits
    int m_nStart = 200;    // nm of value index 0
    int m_nCount = 0;      // valid values from index 0
    int m_nStep = 0;       // nm between two transmitted samples
    double m_dRaw[ORVEXDAD_SCAN_POINTS];       // mAU as the line gave them
    double m_dSmoothed[ORVEXDAD_SCAN_POINTS];  // mAU after the time constant
    double m_dValue[ORVEXDAD_SCAN_POINTS];     // mAU the subdevices read
    int m_nFlag[ORVEXDAD_SCAN_POINTS];         // OrvexDADRangeFlag of each value
};
