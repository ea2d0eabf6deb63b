// The method of a Tavra Detector.
#pragma once

#include "TavraPoolMethod.h"
#include "Tavra_DetectorSpecificMethod.h"

// Ties the pool method template to the Detector's specific method, keeps the base's assignments
// usable and reports its own class name.
class CTavra_DetectorPoolMethod : public CTavraPoolMethod<CTavra_DetectorSpecificMethod> {
public:
    explicit CTavra_DetectorPoolMethod(BOOL bSharedCommon = TRUE) : CTavraPoolMethod(bSharedCommon) {}
    using CTavraPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"Tavra_DetectorPoolMethod"; }
};
