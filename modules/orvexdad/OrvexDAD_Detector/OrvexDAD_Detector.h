// COrvexDAD_Detector: one absorbance channel (A to D) of the OrvexDAD
// detector. It reads its value from the streamed spectrum at its wavelength:
// the device hands it each place the stream lets through (receive thread)
// and it keeps the last one. It checks methods against the model's
// wavelength range and answers the station's range and rate requests
// (station's thread); its protocol polls the instrument and transfers the
// method (COrvexDAD_DetectorProtocol).
#pragma once

#include <atomic>

#include "OrvexDAD_Channel.h"
#include "OrvexDAD_DetectorRWConfig.h"

class COrvexDAD_Detector : public CPBDetectorChannel<COrvexDADChannelTypes, COrvexDAD_DetectorRWConfig> {
public:
    // Every range request ends up as this one.
    static constexpr double kRange = 5000.0;
    static constexpr long kDefaultWavelength = 254;

    const GUID* GetCLSID() const override;
    // The runtime's set-up, then wavelength 254 nm and last value 0.
    void Init(CDevice* device) override;

    // Within the configured model's range (ends included): stored, true.
    // Otherwise false and unchanged.
    bool SetWavelength(long nm);
    long GetWavelength() const { return m_nWavelength.load(); }
    double GetLastValue() const { return m_dLastValue.load(); }
    // One place of the stream: appended to the channel and kept as the last
    // value. `announce` false leaves the station's data event to a later
    // channel of the same line.
    void TakeValue(double value, bool announce);

    // The base check first; then every channel's wavelength of the common
    // part against the model's range, one message each (3801).
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    void GetNearestRange(double& range, long& index) override {
        range = kRange;
        index = -1;
    }
    // The table rate nearest by ratio and its index; a rate not above 0 is
    // reported and nothing changes.
    void GetNearestRate(double& rate, long& index) override;
    // A run being prepared sends the autozero the method asks for.
    bool Start(long code) override;

    // 20 points across a peak at the table rate of `index`, in minutes; 0
    // outside the table.
    static double GetMinPeakWidth(int index);
    // The note of the method page; empty outside the table.
    static void FormatMinPeakWidth(CString& text, int index);

protected:
    // The autozero the held method asks at the run's start: a resumption in
    // the middle of the run does not zero the baseline again, and says so.
    const wchar_t* RunStartStepNotResumed() const override;
    std::vector<COrvexDAD_DetectorRWConfig>& ChannelRecords(COrvexDADRWConfig& config) const override {
        return config.m_OrvexDAD_DetectorConfig;
    }

private:
    std::atomic<long> m_nWavelength{kDefaultWavelength};
    std::atomic<double> m_dLastValue{0.0};
};

// The common part of a pool method; null (reported) when it is none.
COrvexDADCommonDetectorMethod* GetOrvexDADCommon(CMethod* method);
