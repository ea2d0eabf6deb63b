// The method of an UlmarDAD absorbance channel: the instrument-wide common
// part joined with the channel's specific part, in the runtime's detector
// pool. It offers the fields the subdevice and the protocols use
// (IUlmarDADMethodFields), each read and write whole under the pool's lock.
// Made by the module factory for the detector's class; owned by the runtime's
// method pool; the station's, window, poll and receive threads use it.
#pragma once

#include "DetectorPoolMethod.h"
#include "UlmarDADCommonDetectorMethod.h"
#include "UlmarDADMethodFields.h"
#include "UlmarDAD_DetectorSpecificMethod.h"

class CUlmarDAD_DetectorPoolMethod
    : public CDetectorPoolMethod<CUlmarDADCommonDetectorMethod, CUlmarDAD_DetectorSpecificMethod>,
      public IUlmarDADMethodFields {
public:
    explicit CUlmarDAD_DetectorPoolMethod(BOOL bSharedCommon = TRUE) : CDetectorPoolMethod(bSharedCommon) {}
    using CDetectorPoolMethod::operator=;
    CUlmarDAD_DetectorPoolMethod& operator=(const CUlmarDAD_DetectorPoolMethod& other) {
        CDetectorPoolMethod::operator=(other);
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"ULMARDAD_DetectorPoolMethod"; }

    ULMARDAD_METHOD_FIELDS GetUlmarDADFields() const override;
    void SetUlmarDADFields(const ULMARDAD_METHOD_FIELDS& fields) override;
    void SetAbsorbance(double absorbance) override;

    CUlmarDADCommonDetectorMethod& Common() const {
        return *static_cast<CUlmarDADCommonDetectorMethod*>(GetCommon());
    }
    CUlmarDAD_DetectorSpecificMethod& Specific() const { return m_Specific; }
};
