// The specific method part of a spectral (PDA) detector: the wavelength
// interval with its step ("MET_DBTREE_dStep", nm).
#pragma once

#include "MSDetectorSpecificMethod.h"

class CPDADetectorSpecificMethod : public CMSDetectorSpecificMethod {
public:
    CPDADetectorSpecificMethod() { CPDADetectorSpecificMethod::SetDefault(); }
    CPDADetectorSpecificMethod(const CPDADetectorSpecificMethod&) = default;
    CPDADetectorSpecificMethod& operator=(const CPDADetectorSpecificMethod& other) {
        CPDADetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }

    void SetDefault() override;
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    bool operator==(const CSpecificMethod& other) const override;
    void Save(CKeyNode* node) override;
    bool Load(CKeyNode* node) override;

    double m_dStep = 1.0;
};
