// CGantu_LCMethod: the Gantu pump method - the pump gradient every channel
// of the pump shares and the pump's own settings (CGantu_LCSpecificMethod).
// Made by the factory for the pump channel's kind; owned and bound as every
// pump method pool is (see CLCPoolMethod for its threads and lock).
#pragma once

#include "Gantu_LCSpecificMethod.h"
#include "LCPoolMethod.h"

class CGantu_LCMethod : public CLCPoolMethod<CGantu_LCSpecificMethod> {
public:
    using CLCPoolMethod<CGantu_LCSpecificMethod>::CLCPoolMethod;
    using CLCPoolMethod<CGantu_LCSpecificMethod>::operator=;
    LPCTSTR GetClassName() const override { return L"Gantu_LCMethod"; }
    CGantu_LCSpecificMethod* GetGantuSpecific() const {
        return dynamic_cast<CGantu_LCSpecificMethod*>(this->GetSpecific());
    }
};
