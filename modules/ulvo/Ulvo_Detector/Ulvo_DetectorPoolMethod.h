// The method of the Ulvo detector: its own common part (every instrument
// setting and the wavelength program; the Ulvo pools do not share it) joined
// with the detector's specific part. Made by the module factory; owned by
// the runtime's method pool; the station's, the window's and the poll
// thread use it under the pool's lock.
#pragma once

#include "DetectorPoolMethod.h"
#include "UlvoCommonDetectorMethod.h"
#include "Ulvo_DetectorSpecificMethod.h"

class CUlvo_DetectorPoolMethod
    : public CDetectorPoolMethod<CUlvoCommonDetectorMethod, CUlvo_DetectorSpecificMethod> {
public:
    explicit CUlvo_DetectorPoolMethod(BOOL bSharedCommon = FALSE) : CDetectorPoolMethod(bSharedCommon) {}
    using CDetectorPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"Ulvo_DetectorPoolMethod"; }
};
