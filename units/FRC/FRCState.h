// CFRCState: the state of every fraction-collector subdevice. Beside the
// framework state it keeps how many fractions were collected and whether a
// fraction is open; an open fraction makes the subdevice busy and names the
// state ("collecting", the runtime's text).
//
// The subdevice owns it (the factory creates it with the subdevice). The
// collector's worker and polling threads write it, the station, the runtime
// and the monitor read it: every member is guarded by the state's
// re-entrant lock, one member per locked step.
#pragma once

#include "StateBase.h"

class CFRCState : public CState {
public:
    // The runtime's text of a collecting subdevice.
    static constexpr UINT kCollectingTextId = 8212;

    virtual void SetCount(long count);
    virtual long GetCount();
    virtual void SetCollecting(bool collecting);
    virtual bool IsCollecting();

    // A collector is busy while it collects.
    bool IsBusyCondition2() override;
    // The runtime's collecting text while collecting, else the framework's.
    void GetStateText(CString& text) override;
    // The count and collecting flag of another collector state (read under
    // its lock first), then the framework part.
    IState& CopyFrom(const IState& other) override;

protected:
    long m_nCount = 0;
    bool m_bCollecting = false;
};
