// CTavra_PDADetector: the spectrum channel of the Tavra detector, through
// which the station receives absorbance spectra. It sends no command: it
// answers the spectral axis (range from the method, units), checks the
// method's spectral settings against the instrument and the serial line,
// and keeps the detector flag that lets the device write spectra into it.
#pragma once

#include "TavraChannel.h"
#include "Tavra_PDADetectorRWConfig.h"

class CTavra_PDADetector : public CTavraPDAChannel<CTavra_PDADetectorRWConfig> {
public:
    CTavra_PDADetector();
    ~CTavra_PDADetector() override;

    const GUID* GetCLSID() const override;
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

protected:
    // The instrument's records read back against the method's
    // (CTavra_DetectorProtocol::CheckRestart).
    long CheckInstrumentRestart() override;
    std::vector<CTavra_PDADetectorRWConfig>& ChannelRecords(CTavraRWConfig& config) const override;
};
