// The part of the Tavra PDA method that belongs to the subdevice: the
// range and the wavelength interval with its step of the framework's PDA
// part. What the instrument records is the common part's spectrum record.
#pragma once

#include "PDADetectorSpecificMethod.h"

class CTavra_PDADetectorSpecificMethod : public CPDADetectorSpecificMethod {
public:
    CTavra_PDADetectorSpecificMethod() { CTavra_PDADetectorSpecificMethod::SetDefault(); }
    CTavra_PDADetectorSpecificMethod(const CTavra_PDADetectorSpecificMethod&) = default;
    CTavra_PDADetectorSpecificMethod& operator=(const CTavra_PDADetectorSpecificMethod& other) {
        CTavra_PDADetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }
    ~CTavra_PDADetectorSpecificMethod() override;

    LPCTSTR GetClassName() const { return L"Tavra_PDADetectorSpecificMethod"; }
    void SetDefault() override;
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    bool operator==(const CSpecificMethod& other) const override;
    void Save(CKeyNode* node) override;
    bool Load(CKeyNode* node) override;
};
