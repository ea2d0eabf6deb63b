// CQor_DetectorState: the Detector channel's state. Besides the detector
// state it holds the instrument's device state of the last poll, the number
// of its highest active error bit and the model generation that names the
// bit (series-18 instruments have their own table and weighting).
//
// The Detector poll writes it on the polling thread while the station and
// the runtime read it on theirs: every member is guarded by the state's
// (re-entrant) lock, and the three values change together.
#pragma once

#include "DetectorState.h"
#include "StateRemark.h"

class CQor_DetectorState : public CDetectorState {
public:
    // Longest error text shown whole in the state text.
    static constexpr int kMaxRemarkLength = kMaxStateRemarkLength;

    // The highest active error bit (severity by its class, the bit as
    // code), else the base answer. Either pointer may be null.
    bool GetError(long* severity, long* code) override;
    // The base text, then the error's text, else "Lamp is OFF" while the
    // instrument is idle, in parentheses.
    void GetStateText(CString& text) override;
    IState& CopyFrom(const IState& other) override;

    void SetStatus(long deviceState, long errorNumber, bool series18);
    long GetErrorNumber();
    long GetDeviceState();

protected:
    long m_nDeviceState = 0;
    long m_nErrorNumber = -1;
    bool m_bSeries18 = false;
};
