// CQor_PDADetectorProtocol: the Qor PDA channel's protocol. The spectra come
// with the Detector's stream (the stream parser writes them); the PDA's own
// poll sends no command: it mirrors the instrument's state and highest error
// bit from the device record into the PDA state, ready only while the
// instrument measures and has spectra (not a fixed-wavelength model), and in
// demo mode makes the demo instrument's spectrum over the PDA range and
// writes the spectra the demo instrument would have streamed since the last
// poll into the PDA's buffer, one place per sample period, so that each
// spectrum keeps its sample time.
//
// Its only state is the demo clock, which the polling thread alone touches;
// runs on the polling thread (the poll) and on the station's (the method
// operations).
#pragma once

#include "PDADetectorProtocol.h"

class CQorCommonDetectorMethod;
class CQorDeviceRecord;
class CQorROConfig;
class CQor_PDADetectorState;

class CQor_PDADetectorProtocol : public CPDADetectorProtocol {
public:
    explicit CQor_PDADetectorProtocol(CSubDevice* subDevice);
    ~CQor_PDADetectorProtocol() override;

    bool TestFormat(int) override;
    bool RefreshIdentification(bool) override { return IsActive(); }
    // No command: the Detector channel prepares the instrument.
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool QueryReady(bool) override { return IsActive(); }
    // The scan range is the device's: read from it, and sent into it when it
    // lies within the instrument's wavelengths (else false, nothing changes;
    // the method check tells the user why).
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    bool SpareRequest1(int) override { return Placeholder(); }
    bool SpareRequest2(int) override { return Placeholder(); }
    bool ApplyDetectorValue(bool, long) override { return IsActive(); }
    long PollStatus(bool master, int reserved = 0) override;
    // The scan range into the record when the instrument's wavelengths hold it.
    static bool SendRange(CQorDeviceRecord& record, const CQorROConfig& ro, long first, long last);
    // One poll over the record into the state (`demo`: the demo spectrum).
    static long Poll(CQorDeviceRecord& record, CQor_PDADetectorState& state, bool demo);

    // Places (spectra, or the Detector's readings) one demo poll writes at
    // most; a later poll writes the rest, so a long stall neither loses
    // places nor blocks the poll.
    static constexpr int kMaxDemoPlacesPerPoll = 100;
    // The demo places due by `nowMs` at `rateHz` (a rate below 1 counts as
    // 1) from the clock `nextMs`, which moves on by the places returned; a
    // clock below 0 starts now with one place. At most
    // kMaxDemoPlacesPerPoll.
    static int DueDemoPlaces(double& nextMs, double nowMs, int rateHz);
    // Demo mode: while the instrument measures and has spectra, the places
    // due into `pda`: the spectrum the poll made first, then a fresh one per
    // further place. Otherwise the clock stops (`nextMs` -1) and nothing is
    // written. Returns the spectra written.
    static int WriteDemoSpectra(CQorDeviceRecord& record, CSubDevice& pda, double& nextMs, double nowMs);

private:
    bool IsActive() const;
    bool IsSkipped(bool master) const;
    bool Placeholder();
    CQorCommonDetectorMethod* Common(CBasePoolMethod* method) const;

    double m_dNextDemoMs = -1.0;  // the demo clock: when the next place is due
};
