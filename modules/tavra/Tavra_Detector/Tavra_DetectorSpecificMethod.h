// The part of a Tavra Detector method that belongs to the channel: the range
// and the sign flags the station keeps in its instrument data (bit 0 a
// flag, bits 1-2 a two-bit field; bits 3-7 mean nothing).
#pragma once

#include "DetectorSpecificMethod.h"

class CTavra_DetectorSpecificMethod : public CDetectorSpecificMethod {
public:
    static constexpr BYTE kDefaultSignFlags = 0x01;

    CTavra_DetectorSpecificMethod() { CTavra_DetectorSpecificMethod::SetDefault(); }
    CTavra_DetectorSpecificMethod(const CTavra_DetectorSpecificMethod&) = default;
    CTavra_DetectorSpecificMethod& operator=(const CTavra_DetectorSpecificMethod& other) {
        CTavra_DetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }
    ~CTavra_DetectorSpecificMethod() override;

    LPCTSTR GetClassName() const { return L"Tavra_DetectorSpecificMethod"; }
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
