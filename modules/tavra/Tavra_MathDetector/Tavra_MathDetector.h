// CTavra_MathDetector: the station's channel for the two signals the
// instrument computes from its absorbance channels. The device writes the
// instrument's math values into its buffer; the channel itself sends no
// method and checks nothing beyond the method's parts.
#pragma once

#include "TavraChannel.h"
#include "Tavra_MathDetectorRWConfig.h"

class CTavra_MathDetector : public CTavraPBDetector<CTavra_MathDetectorRWConfig> {
public:
    CTavra_MathDetector();
    ~CTavra_MathDetector() override;

    const GUID* GetCLSID() const override;
    // The markers only: the run flag of the demo instrument is the
    // Detector's and the PDA's.
    void OnRunStart() override;
    void OnRunEnd() override;
    void OnRunAbort() override;
    void OnRunCancel() override;
    // The method only needs its parts: the Detector checks the shared limits.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    // The rate follows the Detector's: the request stays as it is.
    void GetNearestRate(double& rate, long& index) override;

protected:
    // The instrument's records read back against the method's
    // (CTavra_DetectorProtocol::CheckRestart).
    long CheckInstrumentRestart() override;
    std::vector<CTavra_MathDetectorRWConfig>& ChannelRecords(CTavraRWConfig& config) const override;
};
