// CTavra_DetectorProtocol: how the Detector channels talk to the instrument.
// The runtime calls it to refresh the identification, prepare a run, read
// and send the method, and - on its polling thread - to poll the status.
// Besides the Detector's own work it keeps the instrument's data streams
// alive (re-subscribing, keep-alive), measures the frame rates, sends the
// autozero that a run asked for and turns the instrument's error and warning
// sets into the Detector state and into error reports to the station.
//
// It holds no state: every command goes through a CTavraProtocol built on
// the stack for the call, and what persists between calls lives in the
// device's record (under the record lock). Only the master channel of the
// instrument acts; the others answer success without a command.
#pragma once

#include "DetectorProtocol.h"
#include "TavraSubDeviceProtocol.h"

class CTavraDevice;
class CTavraRWConfig;
class CTavraROConfig;
class CTavra_Detector;
class CTavra_DetectorState;
class CTavraProtocol;
class CTavraCommonDetectorMethod;

class CTavra_DetectorProtocol : public CTavraSubDeviceProtocol<CDetectorProtocol> {
public:
    // Without a status frame for this long the instrument is taken as gone.
    static constexpr double kStatusTimeoutMs = 10000.0;
    // Without a status frame for this long the status stream is asked for again.
    static constexpr double kResubscribeMs = 2500.0;
    // The instrument drops its subscriptions without a sign of life this often.
    static constexpr double kKeepAliveMs = 1400.0;
    // Frame rates are measured over at least this long.
    static constexpr double kRatePeriodMs = 2100.0;
    // Longest wait for the lamps to go off before a new mode is written.
    static constexpr DWORD kLampOffWaitMs = 8000;

    explicit CTavra_DetectorProtocol(CSubDevice* subDevice);
    ~CTavra_DetectorProtocol() override;

    bool RefreshIdentification(bool master) override;
    // Notes the autozero wish of the method; the next poll sends it.
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    // The mode, configuration and channel records from the instrument.
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    // The method's records and lamps to the instrument, in two attempts.
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    long PollStatus(bool master, int reserved = 0) override;

    CTavra_Detector* GetSubDevice() const;
    // The detector connected again: its records read back against what the
    // master channel's method gave it (mode, channel rate, the spectrum rate
    // where the firmware keeps one of its own, time constant, math
    // functions, every channel's wavelengths and bandwidths, and with the
    // PDA the spectral range). One that holds them kept its state; one that
    // holds others came back on its power-on settings. The lamps are not
    // compared: the monitor switches them. Unknown when a read fails or no
    // master channel holds a method. The runtime asks the master channel,
    // once per connection, for the instrument.
    long CheckRestart();
    CTavraDevice* GetDevice() const;
    CTavraRWConfig* GetRWConfig() const;
    CTavraROConfig* GetROConfig() const;

private:
    long PollDemo(CTavraDevice* device, CTavra_DetectorState* state);
    bool SendMethodDemo(CTavraDevice* device, const CTavraCommonDetectorMethod& common, bool enablePDA);
    bool SendMethodAttempt(CTavraDevice* device, const CTavraCommonDetectorMethod& common, bool enablePDA);
    // Lamp ages from status page 0 into the RO configuration.
    void StoreLampTimes(CTavraDevice* device);
};
