// IState: the view of a subdevice's instrument state that the runtime and
// the station use. The state classes themselves (CState, CDetectorState)
// belong to the module framework; the runtime only owns the object through
// this view and deletes it with its subdevice.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CDetectorState;

class KVO_API IState {
public:
    virtual ~IState() = default;
    virtual long GetState() = 0;
    virtual void SetState(long state) = 0;
    virtual bool IsReady() = 0;
    virtual bool IsBusyCondition1() = 0;
    virtual bool IsBusyCondition2() = 0;
    virtual bool IsBusyCondition3() = 0;
    virtual bool GetError(long* severity, long* code) = 0;
    virtual void GetStateText(CString& text) = 0;
    virtual bool IsBusy() = 0;
    virtual bool IsReadyAndIdle() = 0;
    virtual bool IsIdle() = 0;
    virtual bool IsStateNonZero() = 0;
    virtual IState& CopyFrom(const IState& other) = 0;
    virtual IState& Assign(const IState* other, long how) = 0;
    // The framework's detector state answers itself, so that the runtime
    // can hand it out without knowing the class; other states have none.
    virtual CDetectorState* GetDetectorStateView() { return nullptr; }
};
