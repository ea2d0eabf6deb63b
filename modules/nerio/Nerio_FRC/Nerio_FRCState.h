// CNerio_FRCState: the state of the Nerio collector subdevice. Beside the
// collector state it keeps whether a run keeps the collector busy, the
// number of the open recycle interval, the tube of the open fraction and the
// box's report counter at the previous status poll (a new counter makes the
// collector ready).
//
// The factory creates it with the subdevice, which owns it. The receive
// thread (edges), the polling thread (readiness), the station's and the
// monitor's threads read and write it: every member is guarded by the
// state's re-entrant lock, and the state text is built entirely under it.
#pragma once

#include "FRCState.h"

class CNerio_FRCState : public CFRCState {
public:
    // Ready when the framework says so and a method was sent.
    bool IsReady() override;
    // Busy from construction until the first run ends, and from each run
    // start to its end.
    bool IsBusyCondition2() override;
    bool GetError(long* severity, long* code) override;
    bool IsCollecting() override;
    // The collector's text, then " (Recycle n)" while a recycle interval is
    // open, else " (Fraction t)" while a fraction is open on tube t.
    void GetStateText(CString& text) override;

    void SetBusy(bool busy);
    bool IsBusyFlag();
    void SetRecycleNumber(long number);
    long GetRecycleNumber();
    void SetTube(long tube);
    long GetTube();
    void SetPolledCounter(long counter);
    long GetPolledCounter();
    // Stores `counter` as the polled one; true when it differed.
    bool TakePolledCounter(long counter);

protected:
    bool m_bBusy = true;
    long m_nRecycleNumber = 0;
    long m_nTube = 1;
    long m_nPolledCounter = 0;
};
