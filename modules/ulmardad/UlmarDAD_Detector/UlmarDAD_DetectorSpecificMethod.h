// The part of an UlmarDAD channel method that belongs to one channel: the
// range (the base's), the channel's wavelength, its last streamed absorbance
// (kept with the method so a saved method remembers where the trace stood)
// and the flags byte the station keeps in its instrument data
// ("m_Instrument"/"m_ExtSign": bit 0 a flag, bits 1-2 a two-bit field). Held
// by the channel's pool method; used under its lock (station, window, poll
// and receive threads).
#pragma once

#include "DetectorSpecificMethod.h"

class CUlmarDAD_DetectorSpecificMethod : public CDetectorSpecificMethod {
public:
    static constexpr double kDefaultWavelength = 254.0;  // nm
    static constexpr BYTE kDefaultExtSign = 0x01;
    // Wavelength and absorbance compare within this.
    static constexpr double kTolerance = 1e-6;

    CUlmarDAD_DetectorSpecificMethod() { CUlmarDAD_DetectorSpecificMethod::SetDefault(); }
    CUlmarDAD_DetectorSpecificMethod(const CUlmarDAD_DetectorSpecificMethod&) = default;
    CUlmarDAD_DetectorSpecificMethod& operator=(const CUlmarDAD_DetectorSpecificMethod& other) {
        CUlmarDAD_DetectorSpecificMethod::operator=(static_cast<const CSpecificMethod&>(other));
        return *this;
    }

    LPCTSTR GetClassName() const { return L"ULMARDAD_DetectorSpecificMethod"; }
    void SetDefault() override;
    // Another class of part: reported, only the range is copied.
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    // Equal ranges, flags that CompareModeFlags accepts (a change of the flag
    // or of the field makes the methods differ), wavelength and absorbance
    // within kTolerance; another class is reported and unequal.
    bool operator==(const CSpecificMethod& other) const override;
    // The range, "Wavelength" and "Absorbance": the flags belong to the
    // station's instrument data and are never written.
    void Save(CKeyNode* node) override;
    // The range first (false: nothing else is read), then the wavelength, the
    // absorbance and the flags: the low byte of a stored "m_ExtSign", or the
    // default without the instrument data. Every read is tried; true only
    // when all were there.
    bool Load(CKeyNode* node) override;

    double m_dWavelength;  // nm
    double m_dAbsorbance;  // mAU
    BYTE m_ExtSign;
};
