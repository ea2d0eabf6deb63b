// CState: an instrument state guarded by the state's own recursive lock.
//
// Every subdevice owns one; the station, the runtime's threads and the
// module's code read and change it from any thread. Each operation takes
// the lock for its own duration (GetStateText and CopyFrom re-enter it
// through the virtual operations, which modules override). IsStateNonZero
// reads the value without the lock; the value is atomic for that.
//
// CopyFrom reads the other state under the other's lock first and only then
// assigns under its own, so two states copied into each other from two
// threads at once cannot deadlock (holding one's own lock while asking the
// other for its fields could).
//
// (The header is not called State.h: that name is the runtime's IState.)
#pragma once

#include <atomic>

#include "State.h"  // IState (SDK runtime)
#include "afxmt.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CState : public IState {
public:
    CState();
    ~CState() override;

    long GetState() override;
    void SetState(long state) override;
    bool IsReady() override;
    bool IsBusyCondition1() override;
    bool IsBusyCondition2() override;
    bool IsBusyCondition3() override;
    // Demo mode or state value 1: no error. Otherwise severity 12, code
    // 1008 through the pointers that are set.
    bool GetError(long* severity, long* code) override;
    void GetStateText(CString& text) override;
    bool IsBusy() override;
    bool IsReadyAndIdle() override;
    bool IsIdle() override;
    bool IsStateNonZero() override;
    // Takes the other's state value and ready bit (the method-sent bit
    // stays); demo mode makes the copied value 1.
    IState& CopyFrom(const IState& other) override;
    IState& Assign(const IState* other, long how) override;
    virtual void SetReady(bool ready);

    // The method-sent bit.
    bool GetSecondFlag();
    void SetMethodSent(bool sent);

    // The string identifier GetStateText loads (the SDK runtime's texts):
    // 222 not running normally, 220 error, 218 busy, 215 ready, 216 method
    // sent, 234 otherwise.
    UINT GetStateTextID();

protected:
    enum : BYTE { FlagReady = 0x01, FlagMethodSent = 0x02 };

    // What CopyFrom takes from another state, read under the other's lock.
    struct Snapshot {
        long state = -1;
        bool ready = false;
    };
    static Snapshot ReadSnapshot(const IState& other);
    // Under this state's lock, through the virtual setters.
    void ApplySnapshot(const Snapshot& snapshot);

    mutable CCriticalSection m_Lock;
    BYTE m_Flags = FlagReady;
    std::atomic<long> m_nState{-1};
};
