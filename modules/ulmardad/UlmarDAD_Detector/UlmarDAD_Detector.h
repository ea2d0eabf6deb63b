// CUlmarDAD_Detector: one wavelength channel (A to D) of the UlmarDAD
// detector, on the runtime's point-buffer detector. The device makes one per
// channel of its model. The stream parser hands it each streamed value
// (receive thread) and it keeps the last one for the monitor and for a line
// that reports an error in place of values. At run start it sends the
// autozero the method asks for (station's thread). It never sends a method
// or polls: its protocol (CUlmarDAD_DetectorProtocol) does that.
#pragma once

#include <atomic>

#include "DetectorSubDevices.h"

class IUlmarDADMethodFields;

// The sampling rates of the channels (Hz), ended by 0; the index is what
// the method page lists.
inline constexpr double s_dUlmarDADRates[] = {20.0, 10.0, 5.0, 2.0, 1.0, 0.0};

class CUlmarDAD_Detector : public CDigitalDetectorSubDevice {
public:
    CUlmarDAD_Detector();
    ~CUlmarDAD_Detector() override;

    const GUID* GetCLSID() const override;
    // The detector flag set, the autozero the method's common part asks for
    // (its answer does not stop the run), then the runtime's step.
    void OnRunStart() override;
    // The table rate nearest by ratio and its index; a rate not above 0 is
    // reported and nothing changes.
    void GetNearestRate(double& rate, long& index) override;
    static bool MatchRate(double* rate, unsigned* index);

    // The last streamed value (mAU); the receive thread writes it, the
    // monitor and the next error line read it.
    double GetLastValue() const { return m_dLastValue.load(); }
    void SetLastValue(double value) { m_dLastValue.store(value); }
    // One streamed value: appended as a point of its own and kept as the
    // last value. A NaN is a gap (a damaged item) and is not kept.
    void TakeValue(double value);

    // The method's UlmarDAD fields; null (reported) when the subdevice has
    // none or it is not an UlmarDAD method.
    IUlmarDADMethodFields* GetMethodFields() const;

private:
    std::atomic<double> m_dLastValue{0.0};
};
