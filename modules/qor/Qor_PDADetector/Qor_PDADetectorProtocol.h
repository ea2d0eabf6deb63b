// CQor_PDADetectorProtocol: the Qor PDA channel's protocol. The spectra come
// with the Detector's stream (the stream parser writes them); the PDA's own
// poll sends no command: it mirrors the instrument's state and highest error
// bit from the device record into the PDA state, ready only while the
// instrument measures and has spectra (not a fixed-wavelength model), and in
// demo mode makes the demo instrument's spectrum over the PDA range.
//
// No state of its own; runs on the polling thread (the poll) and on the
// station's (the method operations).
#pragma once

#include "DetectorProtocol.h"

class CQorCommonDetectorMethod;
class CQorDeviceRecord;
class CQorROConfig;
class CQor_PDADetectorState;

class CQor_PDADetectorProtocol : public CDetectorProtocol {
public:
    explicit CQor_PDADetectorProtocol(CSubDevice* subDevice);
    ~CQor_PDADetectorProtocol() override;

    bool TestFormat(int) override { return true; }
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

private:
    bool IsActive() const;
    bool IsSkipped(bool master) const;
    bool Placeholder();
    CQorCommonDetectorMethod* Common(CBasePoolMethod* method) const;
};
