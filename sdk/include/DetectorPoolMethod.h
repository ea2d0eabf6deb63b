// The method pool of a detector subdevice kind; the module's pool class
// derives from it and names itself (GetClassName).
#pragma once

#include "PoolMethod.h"

template <class Common, class Specific>
class CDetectorPoolMethod : public CPoolMethod<Common, Specific> {
public:
    explicit CDetectorPoolMethod(BOOL bSharedCommon) : CPoolMethod<Common, Specific>(bSharedCommon) {}
    CDetectorPoolMethod(const CDetectorPoolMethod&) = default;
    using CPoolMethod<Common, Specific>::operator=;
    CDetectorPoolMethod& operator=(const CDetectorPoolMethod& other) {
        CPoolMethod<Common, Specific>::operator=(other);
        return *this;
    }
};
