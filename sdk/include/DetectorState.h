// CDetectorState: the state of a detector subdevice, with a detector value
// and a detector flag; the flag set means busy.
#pragma once

#include "StateBase.h"

class CDetectorState : public CState {
public:
    bool IsBusyCondition2() override;
    // Also takes a detector state's value and flag (read under its lock).
    IState& CopyFrom(const IState& other) override;

    virtual void SetDetectorValue(long value);
    virtual long GetDetectorValue();
    virtual void SetDetectorFlag(bool flag);

protected:
    long m_nDetectorValue = 0;
    bool m_bDetectorFlag = false;
};
