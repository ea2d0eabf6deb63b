// The method of a Tavra PDADetector.
#pragma once

#include "TavraPoolMethod.h"
#include "Tavra_PDADetectorSpecificMethod.h"

// Joins the PDA's specific part to the common Tavra pool method, keeps the base's assignments
// usable and answers the class name.
class CTavra_PDADetectorPoolMethod : public CTavraPoolMethod<CTavra_PDADetectorSpecificMethod> {
public:
    explicit CTavra_PDADetectorPoolMethod(BOOL bSharedCommon = TRUE) : CTavraPoolMethod(bSharedCommon) {}
    using CTavraPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"Tavra_PDADetectorPoolMethod"; }
};
