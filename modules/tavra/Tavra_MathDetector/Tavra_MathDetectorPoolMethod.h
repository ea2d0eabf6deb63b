// The method of a Tavra MathDetector.
#pragma once

#include "TavraPoolMethod.h"
#include "Tavra_MathDetectorSpecificMethod.h"

// Ties the shared pool method template to the math channel's specific part; the common part is
// requested as shared unless the caller passes FALSE.
class CTavra_MathDetectorPoolMethod : public CTavraPoolMethod<CTavra_MathDetectorSpecificMethod> {
public:
    explicit CTavra_MathDetectorPoolMethod(BOOL bSharedCommon = TRUE) : CTavraPoolMethod(bSharedCommon) {}
    using CTavraPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"Tavra_MathDetectorPoolMethod"; }
};
