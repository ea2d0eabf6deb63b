// The part of a Tavra MathDetector method that belongs to the channel: the range
// and the sign flags the station keeps in its instrument data (bit 0 a
// flag, bits 1-2 a two-bit field; bits 3-7 mean nothing).
#pragma once

#include "DetectorSpecificMethod.h"

class CTavra_MathDetectorSpecificMethod : public CDetectorSpecificMethod {
public:
    static constexpr BYTE kDefaultSignFlags = 0x01;

    CTavra_MathDetectorSpecificMethod() { CTavra_MathDetectorSpecificMethod::SetDefault(); }
    CTavra_MathDetectorSpecificMethod(const CTavra_MathDetectorSpecificMethod&) = default;
    CTavra_MathDetectorSpecificMethod& operator=(const CTavra_MathDetectorSpecificMethod& other) {
        CTavra_MathDetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }
    ~CTavra_MathDetectorSpecificMethod() override;

    LPCTSTR GetClassName() const { return L"Tavra_MathDetectorSpecificMethod"; }
    void SetDefault() override;
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    // Equal ranges and equal flag and two-bit field.
    bool operator==(const CSpecificMethod& other) const override;
    // The range only: the sign flags belong to the station's instrument data.
    void Save(CKeyNode* node) override;
    // The range, then the sign flags from "m_Instrument"/"m_ExtSign"; without
    // that child the flags return to their defaults.
    bool Load(CKeyNode* node) override;

    BYTE m_nSignFlags = kDefaultSignFlags;
};
