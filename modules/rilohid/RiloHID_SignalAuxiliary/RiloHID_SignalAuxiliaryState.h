// CRiloHID_SignalAuxiliaryState: the state of one RiloHID signal subdevice -
// the framework state with the run's busy flag (set while a run is in
// progress, so the state is busy then), a spare value, and the box counter
// the previous poll saw, by which the poll tells a fresh report.
//
// Made by the factory, owned by the subdevice. The poll writes it on the
// polling thread, the run operations on station threads, the monitor reads
// it on its window thread: every member is read and written under the
// state's lock.
#pragma once

#include "StateBase.h"

class CRiloHID_SignalAuxiliaryState : public CState {
public:
    CRiloHID_SignalAuxiliaryState();
    ~CRiloHID_SignalAuxiliaryState() override;

    // The run flag.
    bool IsBusyCondition2() override;
    // The framework state's part, then the run flag of another signal state.
    IState& CopyFrom(const IState& other) override;

    void SetRunFlag(bool running);
    bool GetRunFlag() const;
    void SetValue(long value);
    long GetValue() const;
    void SetLastCounter(long counter);
    long GetLastCounter() const;

private:
    bool m_bRunFlag = false;
    long m_nValue = 0;
    long m_nLastCounter = 0;
};
