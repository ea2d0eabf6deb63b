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

class CCommonDetectorMethod;
class CDetectorSpecificMethod;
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

    // The station's range, rate and bipolar requests on the channel's method.
    // The channel's user record carries no unit scale, so the range is in
    // mAU both ways. Every range request becomes the instrument's one range;
    // a rate request becomes the nearest table rate, stored in the common
    // part all channels share. A method without the part asked for is
    // reported ("GetSpecificMethod()", "GetCommonMethod()") and refused.
    static constexpr double kFixedRange = 5000.0;
    bool GetRange(double& value) override;
    bool SetRange(double value) override;
    void GetNearestRange(double& range, long& index) override;
    bool GetRate(double& value) override;
    bool SetRate(double value) override;
    bool GetBipolar(short& value) override;
    bool SetBipolar(short value) override;
    static bool MatchRate(double* rate, unsigned* index);
    // The unit of the streamed values: the detector units record at its
    // defaults (base unit "V", axis "Voltage", scalable, 0.001 to the base),
    // so that the station takes one mAU as the one mV of an analogue
    // detector's output. The record is not kept in the user configuration,
    // so nothing can change it.
    bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override;
    // The channel's records in the device's configurations (the method
    // print, the pages); null without an UlmarDAD device or for a channel
    // number the configurations do not hold.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;
    // The runtime's check first; when that passed, the module's rules
    // against the read-only configuration, taken under the device lock
    // because the connect and the setup dialog change it on other threads.
    // A subdevice without an UlmarDAD device fails ("pRO").
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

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

protected:
    // The detector's settings read back against the method's
    // (CUlmarDAD_DetectorProtocol::CheckRestart).
    long CheckInstrumentRestart() override;
    // The autozero the held method asks at the run's start: a resumption in
    // the middle of the run does not zero the baseline again, and says so.
    const wchar_t* RunStartStepNotResumed() const override;

private:
    CDetectorSpecificMethod* SpecificPart(int line) const;
    CCommonDetectorMethod* CommonPart(int line) const;

    std::atomic<double> m_dLastValue{0.0};
};
