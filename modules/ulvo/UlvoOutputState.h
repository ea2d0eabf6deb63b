// CUlvoOutputState: the Ulvo device's digital output (and inputs) as the module knows it
// - the demo instrument's output, or outside demo mode the last output state
// the instrument's status reported - and the flag that asks the next status
// poll to take the output bit over from the status record.
//
// A part of the Ulvo device (the device derives from it); the device
// protocol reaches it through its device. Written by the station's and the
// window's threads (output commands, start of communication) and by the
// polling thread (status), hence atomic.
#pragma once

#include <atomic>

#include "kvo/win/types.h"

class CUlvoOutputState {
public:
    virtual ~CUlvoOutputState() = default;

    // Only bit 0 means anything.
    BYTE GetDigitalOutputState() const { return m_nDigitalOutput.load(); }
    void SetDigitalOutputState(BYTE value) { m_nDigitalOutput.store(value); }
    // The inputs as the status poll last took them over (bit n: input n
    // reads 1).
    BYTE GetDigitalInputState() const { return m_nDigitalInput.load(); }
    void SetDigitalInputState(BYTE value) { m_nDigitalInput.store(value); }
    void RequestOutputRefresh() { m_bOutputRefresh.store(true); }
    bool IsOutputRefreshRequested() const { return m_bOutputRefresh.load(); }
    // The poll takes the request when it has copied the bit.
    bool TakeOutputRefresh() { return m_bOutputRefresh.exchange(false); }

private:
    std::atomic<BYTE> m_nDigitalOutput{0};
    std::atomic<BYTE> m_nDigitalInput{0};
    std::atomic<bool> m_bOutputRefresh{false};
};
