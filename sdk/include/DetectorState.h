// CDetectorState: the state of a detector subdevice, with a detector value
// and a detector flag; the flag set means busy.
#pragma once

#include "StateBase.h"

class CDetectorState : public CState {
public:
    bool IsBusyCondition2() override;
    // Also takes a detector state's value and flag (read under its lock).
    IState& CopyFrom(const IState& other) override;
    // How the runtime's CSubDevice::GetDetectorState finds this class.
    CDetectorState* GetDetectorStateView() override { return this; }

    virtual void SetDetectorValue(long value);
    virtual long GetDetectorValue();
    virtual void SetDetectorFlag(bool flag);
    bool IsDetectorFlag();

protected:
    long m_nDetectorValue = 0;
    bool m_bDetectorFlag = false;
};
