// The method of a Tavra subdevice channel: the device's shared common part
// (every Tavra subdevice kind shares one) joined with the kind's specific
// part. The kinds differ only in their specific part and class name.
#pragma once

#include "DetectorPoolMethod.h"
#include "TavraCommonDetectorMethod.h"

template <class Specific>
class CTavraPoolMethod : public CDetectorPoolMethod<CTavraCommonDetectorMethod, Specific> {
    using Base = CDetectorPoolMethod<CTavraCommonDetectorMethod, Specific>;

public:
    explicit CTavraPoolMethod(BOOL bSharedCommon) : Base(bSharedCommon) {}
    CTavraPoolMethod(const CTavraPoolMethod&) = default;
    using Base::operator=;
    CTavraPoolMethod& operator=(const CTavraPoolMethod& other) {
        Base::operator=(other);
        return *this;
    }

    CTavraCommonDetectorMethod* GetTavraCommon() const {
        return static_cast<CTavraCommonDetectorMethod*>(this->GetCommon());
    }
    Specific* GetTavraSpecific() const { return static_cast<Specific*>(this->GetSpecific()); }
};
