// The method-change log of an UlmarDAD channel: when the station takes an
// edited method, one line per changed item, old value first, in a fixed
// order - range, rate, time constant, half width, wavelength, lamp state,
// autozero at start, D-channel function, A/B threshold. The property
// control writes them to the channel's audit trail. The channel's user
// record carries no unit scale, so the range is logged in mAU as stored.
//
// Pure: reads two methods, loads the module's formats (res/app.rc); window
// thread of the property control.
#pragma once

#include <vector>

#include "kvo/win/cstring.h"

class CUlmarDADCommonDetectorMethod;
class CUlmarDAD_DetectorSpecificMethod;

struct UlmarDADMethodSide {
    const CUlmarDADCommonDetectorMethod& common;
    const CUlmarDAD_DetectorSpecificMethod& specific;
};

std::vector<CString> UlmarDADMethodChangeLines(const UlmarDADMethodSide& before, const UlmarDADMethodSide& after);
