// CTavra_DetectorState: the Detector channel's state. Besides the detector
// state it holds the instrument's own state, its highest active error and
// warning and the level that splits errors into two severities.
//
// The polling thread writes it on every status poll while the station and
// the runtime read it on their threads: every member is guarded by the
// state's (re-entrant) lock, and the instrument state, error and warning
// change together so that no reader sees a mixed set.
#pragma once

#include "DetectorState.h"
#include "StateRemark.h"

class CTavra_DetectorState : public CDetectorState {
public:
    // Errors with a number below this level are less severe.
    static constexpr long kDefaultCritErrorLevel = 52;
    // Longest error or warning text shown whole in the state text.
    static constexpr int kMaxRemarkLength = kMaxStateRemarkLength;

    CTavra_DetectorState() = default;
    ~CTavra_DetectorState() override = default;

    // Ready only while the instrument is ready and the last method was sent.
    bool IsReady() override;
    // The highest active error (severity by GetErrorSeverity, the error's
    // number as code), else the base answer. Either pointer may be null.
    bool GetError(long* severity, long* code) override;
    // The base text, then the error's text, else the warning's text, else
    // "Lamp is OFF" while the lamps are off, in parentheses.
    void GetStateText(CString& text) override;
    IState& CopyFrom(const IState& other) override;

    void SetDeviceStatus(long deviceState, long error, long warning);
    void SetCritErrorLevel(long level);
    // 5 below the critical level, 0 from it on.
    long GetErrorSeverity(long error);

    long GetDeviceState();
    long GetErrorIndex();
    long GetWarningIndex();
    long GetCritErrorLevel();

protected:
    long m_nDeviceState = 2;
    long m_nError = -1;
    long m_nWarning = -1;
    long m_nCritErrorLevel = kDefaultCritErrorLevel;
};
