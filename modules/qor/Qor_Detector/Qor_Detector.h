// CQor_Detector: one absorbance channel (A to D) of the Qor detector, the
// object behind the station's Detector channel. It sends nothing by itself
// beyond the close: it checks methods against the instrument's limits and,
// when the user asked for it, stops the stream and switches the lamp off as
// the instrument window closes. Its values arrive from the device's stream
// parser through the point buffer (receive thread); the checks run on the
// station's thread.
#pragma once

#include "SubDevice.h"

class CQorCommonDetectorMethod;

class CQor_Detector : public CPBDetectorSubDevice {
public:
    const GUID* GetCLSID() const override;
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
};

// The common part of a pool method; null (reported) when it is none.
CQorCommonDetectorMethod* GetQorCommon(CMethod* method);
