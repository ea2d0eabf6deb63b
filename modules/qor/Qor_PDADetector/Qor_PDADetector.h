// CQor_PDADetector: the spectrum channel of the Qor detector. Its spectra
// arrive from the device's stream parser (receive thread) as one array per
// place; it checks the method's scan range against the instrument's
// wavelengths and tells the station that range (station's thread).
#pragma once

#include "SubDevice.h"

class CQor_PDADetector : public CPBPDADetectorSubDevice {
public:
    const GUID* GetCLSID() const override;
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    // The method's scan range in nm, 1 nm apart; false without a method.
    bool GetWavelengthRange(double& from, double& to, double& step) override;
};
