// CTavra_PDADetector: the spectrum channel of the Tavra detector, through
// which the station receives absorbance spectra. It sends no command: it
// answers the spectral axis (range from the method, units), checks the
// method's spectral settings against the instrument and the serial line,
// and keeps the detector flag that lets the device write spectra into it.
#pragma once

#include "TavraChannel.h"

class CTavra_PDADetector : public CTavraChannel<CPBPDADetectorSubDevice> {
public:
    CTavra_PDADetector();
    ~CTavra_PDADetector() override;

    const GUID* GetCLSID() const override;
    // Code 2: whether the user wants the spectrum monitor ("EnableMonPDA").
    bool QueryFlag(long code) override;
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;

    bool GetRange(double& value) override;
    // The range is not set from outside.
    bool SetRange(double value) override;
    // The spectrum sample rate (Hz) of the method.
    bool GetRate(double& value) override;
    bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override;
    bool GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override;
    // The method's spectral range in whole nm, step 1 nm: S_OK, or E_FAIL
    // (nothing written) for a null pointer or a missing method.
    long GetSpectrumRange(long* start, long* end, double* step);
    bool GetWavelengthRange(double& from, double& to, double& step) override;

protected:
    UINT DescriptionTextId() const override;
};
