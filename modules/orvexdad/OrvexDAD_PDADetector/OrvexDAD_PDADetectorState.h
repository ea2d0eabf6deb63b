// COrvexDAD_PDADetectorState: the state of the OrvexDAD spectral channel. It
// mirrors channel A's ready flag and error word (the spectral channel sends
// no command of its own) with the diode-array detectors' error severities;
// its text carries no lamp note, since it keeps no device state. Owned by
// the spectral channel; written by its poll, read by the station and the
// monitors, under the state's lock.
#pragma once

#include "DADDetectorState.h"

class COrvexDAD_PDADetectorState : public CDADDetectorState {
public:
    void GetStateText(CString& text) override { CDetectorState::GetStateText(text); }
    void SetErrors(DWORD errors) { SetErrorBits(errors); }
};
