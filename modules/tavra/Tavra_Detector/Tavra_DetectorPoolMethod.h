// The method of a Tavra Detector channel: the device's shared common part
// joined with the channel's specific part.
#pragma once

#include "DetectorPoolMethod.h"
#include "TavraCommonDetectorMethod.h"
#include "Tavra_DetectorSpecificMethod.h"

class CTavra_DetectorPoolMethod
    : public CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_DetectorSpecificMethod> {
public:
    explicit CTavra_DetectorPoolMethod(BOOL bSharedCommon = TRUE)
        : CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_DetectorSpecificMethod>(bSharedCommon) {}
    CTavra_DetectorPoolMethod(const CTavra_DetectorPoolMethod&) = default;
    using CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_DetectorSpecificMethod>::operator=;
    CTavra_DetectorPoolMethod& operator=(const CTavra_DetectorPoolMethod& other) {
        CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_DetectorSpecificMethod>::operator=(other);
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"Tavra_DetectorPoolMethod"; }

    CTavraCommonDetectorMethod* GetTavraCommon() const {
        return static_cast<CTavraCommonDetectorMethod*>(GetCommon());
    }
    CTavra_DetectorSpecificMethod* GetTavraSpecific() const {
        return static_cast<CTavra_DetectorSpecificMethod*>(GetSpecific());
    }
};
