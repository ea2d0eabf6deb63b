// CDADDetectorState: the state of a diode-array detector's channel. Besides
// the detector state it keeps the instrument's device state and its 32-bit
// error word from the last status poll, tells the station which error bits
// are errors and how severe, and notes a lamp that is off in the state text.
// The OrvexDAD and UlmarDAD modules each type their channel state on it.
//
// Owned by its subdevice. The status poll writes it on the polling thread
// (the spectral subdevice mirrors a channel's word into its own); the
// station and the monitors read it on theirs. Both values are guarded by the
// state's (re-entrant) lock.
#pragma once

#include "DetectorState.h"

class CDADDetectorState : public CDetectorState {
public:
    // An error word with a bit of kDADErrorMask: severity (error for the
    // severe bits, else warning) and the whole word as the code. Otherwise
    // the base answer. Either pointer may be null.
    bool GetError(long* severity, long* code) override;
    // The base text, then " (Lamp is off)" while the device state is 0.
    void GetStateText(CString& text) override;
    // Also takes another diode-array state's device state and error word.
    IState& CopyFrom(const IState& other) override;

    void SetDeviceState(long deviceState);
    long GetDeviceState();
    void SetErrorBits(DWORD errorBits);
    // The error word.
    DWORD GetErrorNumber();

protected:
    long m_nDeviceState = 0;
    DWORD m_dwErrorBits = 0;
};

class CProtocolCommand;

// The station learns of an instrument error only from an event: each error
// bit of `errors` that `state` does not hold yet (raised since the last poll)
// is reported once through `protocol`'s device error report, with the bits'
// texts, the severity of the raised bits and the whole word as the code.
// Call it with the poll's word before the word is stored; polling thread.
void ReportRaisedDADErrors(CDADDetectorState& state, DWORD errors, CProtocolCommand* protocol);
