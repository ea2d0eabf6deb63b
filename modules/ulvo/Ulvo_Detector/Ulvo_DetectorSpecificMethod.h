// The part of an Ulvo detector method that belongs to the detector: the
// range, the base wavelength of the run and the flags byte the station keeps
// in its instrument data ("m_Instrument"/"m_ExtSign": bit 0 the external
// sign flag, bits 1-2 a two-bit mode). Held by the detector's pool method;
// used under its lock (station, window and poll threads).
#pragma once

#include "DetectorSpecificMethod.h"

class CUlvo_DetectorSpecificMethod : public CDetectorSpecificMethod {
public:
    static constexpr BYTE kDefaultFlags = 0x01;
    static constexpr double kDefaultWavelength = 254.0;
    // The wavelength compares within this (nm).
    static constexpr double kTolerance = 1e-6;

    CUlvo_DetectorSpecificMethod() { CUlvo_DetectorSpecificMethod::SetDefault(); }
    CUlvo_DetectorSpecificMethod(const CUlvo_DetectorSpecificMethod&) = default;
    CUlvo_DetectorSpecificMethod& operator=(const CUlvo_DetectorSpecificMethod& other) {
        CUlvo_DetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }

    LPCTSTR GetClassName() const { return L"Ulvo_DetectorSpecificMethod"; }
    void SetDefault() override;
    // Another class of part: reported, only the range is copied.
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    // Equal ranges, flags that CompareModeFlags accepts and wavelengths
    // within kTolerance; another class is reported and unequal.
    bool operator==(const CSpecificMethod& other) const override;
    // The range and the wavelength: the flags belong to the station's
    // instrument data and are never written.
    void Save(CKeyNode* node) override;
    // The range, the wavelength, then the flags: a stored "m_ExtSign" counts
    // as a flag (the byte becomes 1 or 0); without the instrument data the
    // flags return to their default. Every read is tried; true only when
    // all were there.
    bool Load(CKeyNode* node) override;

    double m_dWavelength = kDefaultWavelength;  // nm
    BYTE m_nFlags = kDefaultFlags;
};
