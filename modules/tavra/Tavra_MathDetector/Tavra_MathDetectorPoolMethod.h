// The method of a Tavra MathDetector channel: the device's shared common part
// joined with the channel's specific part.
#pragma once

#include "DetectorPoolMethod.h"
#include "TavraCommonDetectorMethod.h"
#include "Tavra_MathDetectorSpecificMethod.h"

class CTavra_MathDetectorPoolMethod
    : public CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_MathDetectorSpecificMethod> {
public:
    explicit CTavra_MathDetectorPoolMethod(BOOL bSharedCommon = TRUE)
        : CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_MathDetectorSpecificMethod>(bSharedCommon) {}
    CTavra_MathDetectorPoolMethod(const CTavra_MathDetectorPoolMethod&) = default;
    using CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_MathDetectorSpecificMethod>::operator=;
    CTavra_MathDetectorPoolMethod& operator=(const CTavra_MathDetectorPoolMethod& other) {
        CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_MathDetectorSpecificMethod>::operator=(other);
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"Tavra_MathDetectorPoolMethod"; }

    CTavraCommonDetectorMethod* GetTavraCommon() const {
        return static_cast<CTavraCommonDetectorMethod*>(GetCommon());
    }
    CTavra_MathDetectorSpecificMethod* GetTavraSpecific() const {
        return static_cast<CTavra_MathDetectorSpecificMethod*>(GetSpecific());
    }
};
