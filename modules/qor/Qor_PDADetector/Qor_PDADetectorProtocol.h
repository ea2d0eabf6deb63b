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

class CQorDeviceRecord;
class CQor_PDADetectorState;

class CQor_PDADetectorProtocol : public CDetectorProtocol {
public:
    explicit CQor_PDADetectorProtocol(CSubDevice* subDevice);
    ~CQor_PDADetectorProtocol() override;

    bool TestFormat(int) override { return true; }
    long PollStatus(bool master, int reserved = 0) override;
    // One poll over the record into the state (`demo`: the demo spectrum).
    static long Poll(CQorDeviceRecord& record, CQor_PDADetectorState& state, bool demo);
    // The method operations come with the Qor method classes.
};
