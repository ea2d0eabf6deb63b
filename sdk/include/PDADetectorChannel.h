// CPDADetectorChannel: a module's spectrum channel, through which the
// station receives absorbance spectra. It answers the spectral axis (the
// method's scan range in whole nm, 1 nm apart; wavelength in nm, spectra in
// mAU given as AU), the method's spectrum rate, and whether the user wants
// the spectrum monitor. The unit texts are the module's strings below, so
// each module names its own. Called as its runtime base is
// (CDetectorChannel).
#pragma once

#include "DetectorChannel.h"
#include "DetectorSpecificMethod.h"

enum : UINT {
    IDS_PDA_UNIT_AU = 2538,
    IDS_PDA_AXIS_ABSORBANCE = 2539,
    IDS_PDA_AXIS_WAVELENGTH = 3001,
    IDS_PDA_UNIT_NM = 3002,
};

template <class Types, class Record>
class CPDADetectorChannel : public CDetectorChannel<CPBPDADetectorSubDevice, Types, Record> {
public:
    // Code 2: whether the user wants the spectrum monitor ("EnableMonPDA").
    bool QueryFlag(long code) override {
        if (code == 2) {
            auto* config = this->GetRWConfig();
            return config && config->m_bEnableMonPDA;
        }
        return CPBPDADetectorSubDevice::QueryFlag(code);
    }
    bool GetRange(double& value) override {
        auto* specific =
            this->m_pMethod ? dynamic_cast<CDetectorSpecificMethod*>(this->m_pMethod->GetSpecific()) : nullptr;
        if (!KVO_ASSERT(specific != nullptr)) return false;
        value = specific->m_dRange;
        return true;
    }
    // The range is not set from outside.
    bool SetRange(double) override { return false; }
    // The spectrum sample rate (Hz) of the method.
    bool GetRate(double& value) override {
        auto* common = this->GetCommonMethod();
        if (!KVO_ASSERT(common != nullptr)) return false;
        value = Types::SpectrumRate(*common);
        KVO_ASSERT(0.0 < value && value < 1e6);
        return true;
    }
    bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override {
        unit = Text(IDS_PDA_UNIT_NM);
        axisName = Text(IDS_PDA_AXIS_WAVELENGTH);
        scalable = false;
        coefToBase = 1.0;
        return true;
    }
    bool GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override {
        unit = Text(IDS_PDA_UNIT_AU);
        axisName = Text(IDS_PDA_AXIS_ABSORBANCE);
        scalable = true;
        coefToBase = 0.001;  // spectra arrive in mAU
        return true;
    }
    // The method's scan range in whole nm, step 1 nm: S_OK, or E_FAIL
    // (nothing written) for a null pointer or a missing method.
    long GetSpectrumRange(long* start, long* end, double* step) {
        if (!KVO_ASSERT(start && end && step)) return E_FAIL;
        if (!KVO_ASSERT(this->m_pMethod != nullptr)) return E_FAIL;
        auto* common = this->GetCommonMethod();
        if (!KVO_ASSERT(common != nullptr)) return E_FAIL;
        Types::ScanRange(*common, *start, *end);
        *step = 1.0;
        return S_OK;
    }
    bool GetWavelengthRange(double& from, double& to, double& step) override {
        long start = 0, end = 0;
        if (GetSpectrumRange(&start, &end, &step) != S_OK) return false;
        from = start;
        to = end;
        return true;
    }

protected:
    UINT DescriptionTextId() const override { return IDS_RUNTIME_PDA_DESCRIPTION; }

private:
    static CString Text(UINT id) {
        CString text;
        text.LoadString(id);
        return text;
    }
};
