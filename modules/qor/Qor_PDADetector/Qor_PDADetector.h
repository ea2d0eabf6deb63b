// CQor_PDADetector: the spectrum channel of the Qor detector. Its spectra
// arrive from the device's stream parser (receive thread) as one array per
// place; it answers its name from its record, the spectral axis (the
// method's scan range, wavelength in nm, absorbance in mAU given as AU) and
// the method's rate, and checks the method's scan range against the
// instrument's wavelengths (station's thread).
#pragma once

#include "QorChannel.h"
#include "Qor_PDADetectorRWConfig.h"

class CQor_PDADetector : public CPDADetectorChannel<CQorChannelTypes, CQor_PDADetectorRWConfig> {
public:
    const GUID* GetCLSID() const override;
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    // Keeps a spectrum only while the state's detector flag says a run
    // acquires (false otherwise): the instrument streams spectra all the
    // time, and one buffered before the run's start mark would be taken as
    // measured in the run and turn the mark into a gap.
    bool WriteData(int count, const double* scan) override;

protected:
    // The detector's settings read back against the method's
    // (CQor_DetectorProtocol::CheckRestart).
    long CheckInstrumentRestart() override;
    std::vector<CQor_PDADetectorRWConfig>& ChannelRecords(CQorRWConfig& config) const override;
};
