// The method of the Qor PDA channel: the device's shared common part (its
// scan range is the common part's start and end wavelength) joined with the
// framework's PDA specific part. Made by the module factory; owned by the
// runtime's method pool; the station's and the window's threads use it.
#pragma once

#include "DetectorPoolMethod.h"
#include "PDADetectorSpecificMethod.h"
#include "QorCommonDetectorMethod.h"

using CQor_PDADetectorSpecificMethod = CPDADetectorSpecificMethod;

class CQor_PDADetectorPoolMethod
    : public CDetectorPoolMethod<CQorCommonDetectorMethod, CQor_PDADetectorSpecificMethod> {
public:
    explicit CQor_PDADetectorPoolMethod(BOOL bSharedCommon = TRUE) : CDetectorPoolMethod(bSharedCommon) {}
    using CDetectorPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"Qor_PDADetectorPoolMethod"; }
};
