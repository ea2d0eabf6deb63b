// The method of a Qor Detector channel: the device's shared common part
// (every instrument setting, one for all channels) joined with the
// framework's detector specific part. Made by the module factory; owned by
// the runtime's method pool; the station's and the window's threads use it.
#pragma once

#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "QorCommonDetectorMethod.h"

using CQor_DetectorSpecificMethod = CDetectorSpecificMethod;

class CQor_DetectorPoolMethod : public CDetectorPoolMethod<CQorCommonDetectorMethod, CQor_DetectorSpecificMethod> {
public:
    explicit CQor_DetectorPoolMethod(BOOL bSharedCommon = TRUE) : CDetectorPoolMethod(bSharedCommon) {}
    using CDetectorPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"Qor_DetectorPoolMethod"; }
};
