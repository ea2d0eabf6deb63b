// The method of the OrvexDAD spectral channel: the device's shared common
// part joined with the spectral part, which adds the slice of the spectrum
// that is recorded (start and end wavelength, whole nm). Made by the module
// factory; owned by the runtime's method pool; the station's and the
// window's threads use it.
#pragma once

#include "DetectorPoolMethod.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "PDADetectorSpecificMethod.h"

class COrvexDAD_PDADetectorSpecificMethod : public CPDADetectorSpecificMethod {
public:
    static constexpr long kDefaultStart = 200;  // nm
    static constexpr long kDefaultEnd = 800;    // nm

    COrvexDAD_PDADetectorSpecificMethod() { COrvexDAD_PDADetectorSpecificMethod::SetDefault(); }
    COrvexDAD_PDADetectorSpecificMethod(const COrvexDAD_PDADetectorSpecificMethod&) = default;
    COrvexDAD_PDADetectorSpecificMethod& operator=(const COrvexDAD_PDADetectorSpecificMethod& other) {
        COrvexDAD_PDADetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }

    // The base defaults, step 1 nm, the slice 200 to 800 nm.
    void SetDefault() override;
    // Another class of part: reported, only the base part is copied / unequal.
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    bool operator==(const CSpecificMethod& other) const override;
    // The base keys, then "WLStart" and "WLEnd".
    void Save(CKeyNode* node) override;
    // False when the base fails; both keys are read, true only when both were there.
    bool Load(CKeyNode* node) override;

    long m_nWLStart = kDefaultStart;
    long m_nWLEnd = kDefaultEnd;
};

class COrvexDAD_PDADetectorPoolMethod
    : public CDetectorPoolMethod<COrvexDADCommonDetectorMethod, COrvexDAD_PDADetectorSpecificMethod> {
public:
    explicit COrvexDAD_PDADetectorPoolMethod(BOOL bSharedCommon = TRUE) : CDetectorPoolMethod(bSharedCommon) {}
    using CDetectorPoolMethod::operator=;

    LPCTSTR GetClassName() const override { return L"OrvexDAD_PDADetectorPoolMethod"; }
};
