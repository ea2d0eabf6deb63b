// CTavra_Detector: one absorbance channel of the Tavra detector, the object
// behind the station's Detector channel. It sends nothing itself: it checks
// methods against the instrument's capabilities, hands the method to its
// protocol when a run is prepared, switches the lamps off when the
// instrument is closed (when the user asked for it), keeps the run flag of
// its state, and snaps sample rates to the instrument's rates. Its values
// arrive from the device's channel frames through the point buffer.
#pragma once

#include "TavraChannel.h"
#include "Tavra_DetectorRWConfig.h"

class CTavra_DetectorState;

class CTavra_Detector : public CTavraPBDetector<CTavra_DetectorRWConfig> {
public:
    CTavra_Detector();
    ~CTavra_Detector() override;

    const GUID* GetCLSID() const override;
    // Code 2: whether this channel speaks for the instrument.
    bool QueryFlag(long code) override;
    // A run being prepared (10008, 10022) hands the method to the protocol.
    bool Start(long code) override;
    // Lamps off when the user configuration says "DB_StopLamps".
    bool OnInstrumentClose() override;
    // Every limit of the instrument: one message per violated limit, 0 when
    // there was any.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    // The nearest instrument rate by ratio; the first of equally near ones.
    void GetNearestRate(double& rate, long& index) override;

    CTavra_DetectorRWConfig* GetTavraRWConfig() const { return GetChannelRWConfig(); }
    CTavra_DetectorState* GetTavraState() const;

protected:
    // The instrument's records read back against the method's
    // (CTavra_DetectorProtocol::CheckRestart).
    long CheckInstrumentRestart() override;
    // The autozero the held method asks at the run's start: a resumption in
    // the middle of the run does not zero the baseline again, and says so.
    const wchar_t* RunStartStepNotResumed() const override;
    std::vector<CTavra_DetectorRWConfig>& ChannelRecords(CTavraRWConfig& config) const override;
};
