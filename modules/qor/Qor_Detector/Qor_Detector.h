// CQor_Detector: one absorbance channel (A to D) of the Qor detector, the
// object behind the station's Detector channel. It sends nothing by itself
// beyond the run preparation and the close: it answers its name, units and
// rate from its record and the method, hands the method to its protocol
// when a run is prepared (the autozero the method asks for), checks methods
// against the instrument's limits and, when the user asked for it, stops
// the stream and switches the lamp off as the instrument window closes. Its
// values arrive from the device's stream parser through the point buffer
// (receive thread); the checks and the run hooks run on the station's
// thread.
#pragma once

#include "QorChannel.h"
#include "Qor_DetectorRWConfig.h"

class CQor_Detector : public CPBDetectorChannel<CQorChannelTypes, CQor_DetectorRWConfig> {
public:
    const GUID* GetCLSID() const override;
    // Code 2: whether this channel speaks for the instrument.
    bool QueryFlag(long code) override;
    // A run being prepared (10008, 10022) hands the method to the protocol.
    bool Start(long code) override;
    // The base check first; then every limit of the instrument, one message
    // per fault.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    // With "DB_StopLamps" the master channel stops the stream and the lamp.
    bool OnInstrumentClose() override;
    // The detector's rate (20, 10, 5, 2 or 1 Hz) nearest to `rate` by
    // ratio, and its place in that list; a rate not above 0 is reported and
    // nothing changes.
    void GetNearestRate(double& rate, long& index) override;

protected:
    // The detector's settings read back against the method's
    // (CQor_DetectorProtocol::CheckRestart).
    long CheckInstrumentRestart() override;
    // The autozero the held method asks at the run's start: a resumption in
    // the middle of the run does not zero the baseline again, and says so.
    const wchar_t* RunStartStepNotResumed() const override;
    std::vector<CQor_DetectorRWConfig>& ChannelRecords(CQorRWConfig& config) const override;
};

// The common part of a pool method; null (reported) when it is none.
CQorCommonDetectorMethod* GetQorCommon(CMethod* method);
