// CUbra_LCMethod: the Ubra pump method - the pump gradient the station runs
// and the pump's own part (CUbra_LCSpecificMethod). Made by the factory for
// the pump subdevice's kind; owned and bound as every pump method pool is
// (see CLCPoolMethod for its threads and lock).
#pragma once

#include "LCPoolMethod.h"
#include "Ubra_LCSpecificMethod.h"

class CUbra_LCMethod : public CLCPoolMethod<CUbra_LCSpecificMethod> {
public:
    using CLCPoolMethod<CUbra_LCSpecificMethod>::CLCPoolMethod;
    using CLCPoolMethod<CUbra_LCSpecificMethod>::operator=;
    LPCTSTR GetClassName() const override { return L"Ubra_LCMethod"; }
    CUbra_LCSpecificMethod* GetUbraSpecific() const {
        return dynamic_cast<CUbra_LCSpecificMethod*>(this->GetSpecific());
    }
};
