// The method of an OrvexDAD absorbance channel: the device's shared common
// part (rate, wavelengths A to D, time constant, lamp, autozero - one for all
// channels) joined with the framework's detector specific part (the range).
// Made by the module factory; owned by the runtime's method pool; the
// station's and the window's threads use it.
#pragma once

#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "OrvexDADCommonDetectorMethod.h"

using COrvexDAD_DetectorSpecificMethod = CDetectorSpecificMethod;

class COrvexDAD_DetectorPoolMethod
    : public CDetectorPoolMethod<COrvexDADCommonDetectorMethod, COrvexDAD_DetectorSpecificMethod> {
public:
    explicit COrvexDAD_DetectorPoolMethod(BOOL bSharedCommon = TRUE) : CDetectorPoolMethod(bSharedCommon) {}
    using CDetectorPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"OrvexDAD_DetectorPoolMethod"; }
};
