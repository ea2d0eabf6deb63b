// The method of the Tavra PDADetector: the device's shared common part
// (its spectrum record and spectrum rate) joined with the PDA's part.
#pragma once

#include "DetectorPoolMethod.h"
#include "TavraCommonDetectorMethod.h"
#include "Tavra_PDADetectorSpecificMethod.h"

class CTavra_PDADetectorPoolMethod
    : public CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_PDADetectorSpecificMethod> {
public:
    explicit CTavra_PDADetectorPoolMethod(BOOL bSharedCommon = TRUE)
        : CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_PDADetectorSpecificMethod>(bSharedCommon) {}
    CTavra_PDADetectorPoolMethod(const CTavra_PDADetectorPoolMethod&) = default;
    using CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_PDADetectorSpecificMethod>::operator=;
    CTavra_PDADetectorPoolMethod& operator=(const CTavra_PDADetectorPoolMethod& other) {
        CDetectorPoolMethod<CTavraCommonDetectorMethod, CTavra_PDADetectorSpecificMethod>::operator=(other);
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"Tavra_PDADetectorPoolMethod"; }

    CTavraCommonDetectorMethod* GetTavraCommon() const {
        return static_cast<CTavraCommonDetectorMethod*>(GetCommon());
    }
    CTavra_PDADetectorSpecificMethod* GetTavraSpecific() const {
        return static_cast<CTavra_PDADetectorSpecificMethod*>(GetSpecific());
    }
};
