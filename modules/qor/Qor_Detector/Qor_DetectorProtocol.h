// CQor_DetectorProtocol: how the Qor Detector channels talk to the
// instrument. On the runtime's polling thread it polls the status (or, while
// spectra stream, takes it from the stream), measures the line rate, keeps
// the stream going (restarting it when it stalled), retries an autozero that
// failed, and turns the instrument's highest error bit into the Detector
// state and one report to the station per new error.
//
// It holds no state: every command goes through a CQorProtocol built on the
// stack for the call over the device, and what persists between polls lives
// in the device record. Only the master channel of the instrument acts; the
// others answer success without a command.
#pragma once

#include "DetectorProtocol.h"

class CQorCommonDetectorMethod;
class CQorDeviceRecord;
class CQorProtocol;
class CQorROConfig;
class CQorRWConfig;
class CQor_DetectorState;

class CQor_DetectorProtocol : public CDetectorProtocol {
public:
    // The line rate is measured over at least this long.
    static constexpr double kRatePeriodMs = 2100.0;
    // A stream without a line for this long is switched on again.
    static constexpr double kStallMs = 1500.0;
    // While spectra stream and a line came this recently, the stream's own
    // status stands in for a status command.
    static constexpr double kStreamStatusMs = 500.0;
    // Empty requests the instrument does not know wait this long.
    static constexpr DWORD kPlaceholderTimeoutMs = 500;
    // A run-start step that cannot be told before the run goes is told by a
    // poll at least this long into the run.
    static constexpr double kRunStartTellMs = 250.0;

    explicit CQor_DetectorProtocol(CSubDevice* subDevice);
    ~CQor_DetectorProtocol() override;

    bool TestFormat(int) override;
    // Device type and model again (not while spectra stream from a busy
    // instrument); the model must offer the channels the user has; the
    // lamp hours into the read-only configuration.
    bool RefreshIdentification(bool master) override;
    // The autozero the method asks for at the start of a run.
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool QueryReady(bool master) override;
    // The method's instrument settings read back, in the instrument's order;
    // the first failed read ends it (false), what was read stays.
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    // The method's settings written in a chain; what the instrument took
    // also sets the stream's rate, smoothing, D channel and wavelengths.
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;

    // The transfers with `commands`, for the device's record and
    // configurations (the overrides build the commands; tests hand in theirs).
    static bool ReadMethod(CQorProtocol& commands, CQorDeviceRecord& record, bool enablePDA,
                           CQorCommonDetectorMethod& method);
    // `runLamp` (1 lit, 0 dark, -1 none) is the lamp the run had, given in
    // place of a method's "keep"; `lampNotLit` is set when the lamp was to be
    // switched on and that failed.
    static bool SendMethod(CQorProtocol& commands, CQorDeviceRecord& record, CQorROConfig& ro, bool enablePDA,
                           CQorCommonDetectorMethod& method, int runLamp = -1, bool* lampNotLit = nullptr);
    bool SpareRequest1(int) override { return Placeholder(false); }
    bool SpareRequest2(int) override { return Placeholder(false); }
    bool ApplyDetectorValue(bool, long) override { return Placeholder(false); }
    long PollStatus(bool master, int reserved = 0) override;

    // One poll with `commands` at `nowMs`, for the device `device` with its
    // record and the channel's state (PollStatus builds the commands and
    // reads the clock; tests hand in their own).
    static long Poll(CQorProtocol& commands, CDevice* device, CQorDeviceRecord& record, CQor_DetectorState& state,
                     double nowMs);

    // The detector connected again in a run: its settings read back against
    // what the master channel's method gave it (sample rate, time constant,
    // bandwidth, the channels' wavelengths unless the instrument fixes them,
    // with the extended protocol D function and threshold, on series 18
    // every other setting the write sends, the auto-lamp mode), and its lamp
    // in the status against the lamp the run had (as this station last
    // asked it, else as the run's polls saw it). One that holds them kept its
    // state; one that holds others came back on its power-on settings.
    // Unknown when a read fails or no channel holds a method, with the lamp
    // dark where nothing tells the run's lamp, and outside a run (the
    // detector counts no time of its own, and its keys may change anything
    // there). The runtime asks the master channel, once per connection, for
    // the whole detector.
    long CheckRestart();
    // The series-18 settings read back (beeps, negative range, leak mode,
    // display, key lock, analog outputs, digital functions, output
    // thresholds); `same` tells whether each is what the method's write
    // sends, as the readers give those words. False when a read fails.
    static bool ReadSameSeries18Settings(CQorProtocol& commands, const CQorCommonDetectorMethod& method, bool* same);
    // The D threshold read back (mAU) is the word the method's write sent,
    // within the instrument's step of 0.01 mAU.
    static bool SameThresholdWord(double readMAU, double methodMAU);

    CQorDeviceRecord* GetRecord() const;
    CQor_DetectorState* GetState() const;

    // Demo mode: the readings due since the last call at the method's sample
    // rate (the demo instrument's absorbance at each channel's wavelength),
    // written to the channels while the instrument measures; answers how many
    // places were written.
    int WriteDemoReadings(CQorProtocol& commands, CQorDeviceRecord& record, double nowMs);

private:
    // The method's common part, the configurations and the record, each
    // reported when missing.
    struct Parts {
        CQorCommonDetectorMethod* common = nullptr;
        CQorROConfig* ro = nullptr;
        CQorRWConfig* rw = nullptr;
        CQorDeviceRecord* record = nullptr;
    };
    bool GetParts(CBasePoolMethod* method, Parts& parts) const;
    bool IsActive() const;
    // The indivisible device's other channels leave the work to the master.
    bool IsSkipped(bool master) const;
    // An empty exchange the instrument does not answer; see the header of
    // the runtime's detector protocols.
    bool Placeholder(bool useMasterFlag, bool master = false);
    double m_dNextDemoMs = -1.0;  // the demo clock: when the next place is due
};
