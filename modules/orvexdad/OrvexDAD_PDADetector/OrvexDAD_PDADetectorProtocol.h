// COrvexDAD_PDADetectorProtocol: the OrvexDAD spectral channel's protocol. It
// sends nothing to the instrument: its method sets only the channel's slice,
// and its poll mirrors channel A's ready flag and error word into the
// spectral state. In demo mode the poll fills the device's stream scan with
// a synthetic spectrum for the spectral monitor. Polling thread and the
// method-transfer thread; no state of its own.
#pragma once

#include "PDADetectorProtocol.h"

class COrvexDADDevice;
class COrvexDAD_PDADetector;
class CStreamScan;

class COrvexDAD_PDADetectorProtocol : public CPDADetectorProtocol {
public:
    explicit COrvexDAD_PDADetectorProtocol(CSubDevice* subDevice);
    ~COrvexDAD_PDADetectorProtocol() override;

    bool TestFormat(int) override { return true; }
    bool RefreshIdentification(bool) override { return true; }
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool QueryReady(bool) override { return true; }
    // The slice and the device's rate and time constant.
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    // The method's slice (refused outside the model's range; the old one
    // stays). Demo mode answers true whatever the slice.
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    bool SpareRequest1(int) override { return true; }
    bool SpareRequest2(int) override { return true; }
    // The detector view's data request: the spectra come with the stream,
    // so a request writes none and answers false; the demo answers true, an
    // inactive channel false.
    bool ApplyDetectorValue(bool master, long value) override;
    long PollStatus(bool master, int reserved = 0) override;

    // The demo instrument's spectrum over min .. max nm: a peak of 100 mAU at
    // 300 nm with a little noise while ready; no values otherwise.
    static void FillDemoSpectrum(CStreamScan& scan, long minimum, long maximum, bool ready, unsigned& seed);

    COrvexDAD_PDADetector* GetPDADetector() const;

private:
    bool IsBusy() const;
    bool IsActive() const;
    COrvexDADDevice* GetOrvexDADDevice() const;
    unsigned m_nSeed = 1;
};
