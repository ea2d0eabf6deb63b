// CPemra_FRCState: the state of the Pemra collector subdevice. Beside the
// collector state it keeps what the last status poll learned (operating
// state, highest active error and warning codes, manual mode, end of rack)
// and whether a run is active, and turns them into the error the station
// reads and the remark of the state text.
//
// The factory creates it with the subdevice, which owns it. The poll thread
// writes the collector's values, the subdevice the run flag (on the
// station's and the worker's threads), and the station, the runtime and the
// monitor read it: every member is guarded by the state's re-entrant lock,
// and the text is built entirely under it.
#pragma once

#include "FRCState.h"

class CPemra_FRCState : public CFRCState {
public:
    // Longest error or warning text shown whole in the remark.
    static constexpr int kMaxRemarkLength = 50;

    // Ready only once a method was sent as well.
    bool IsReady() override;
    // The collector is busy exactly while a run is active.
    bool IsBusyCondition2() override;
    // The collector's active error (its severity, the code as code), else
    // the framework's answer. Either pointer may be null.
    bool GetError(long* severity, long* code) override;
    // The collector text, then in parentheses the first remark that
    // applies: the error, the end of the rack, the manual mode of a running
    // collector, the warning.
    void GetStateText(CString& text) override;
    bool IsCollecting() override;
    // (The copy takes the collector part only: the poll's values belong to
    // the instrument the state watches, not to a copy.)

    void SetRunActive(bool active);
    bool IsRunActive();

    // The poll's values. Codes below 0 mean none active.
    void SetStatus(long deviceState, long errorCode, long warningCode);
    // 0 the method decides, 1 collect all, 2 waste all.
    void SetManualMode(long mode);
    void SetEndOfRack(bool endOfRack);
    long GetDeviceState();
    long GetErrorCode();
    long GetWarningCode();
    long GetManualMode();
    bool IsEndOfRack();

protected:
    bool m_bRunActive = false;
    long m_nDeviceState = 1;
    long m_nErrorCode = -1;
    long m_nWarningCode = -1;
    long m_nManualMode = 0;
    bool m_bEndOfRack = false;
};
