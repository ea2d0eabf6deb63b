// CLCState: the state of a pump channel: the framework's state plus the
// flow and pressure the pump last reported, each with whether it is a
// measured value, and an extra busy flag the module sets.
//
// Owned by the pump subdevice. The module's status poll writes flow and
// pressure on the runtime's polling thread; the station's threads and the
// monitor read them. Every access holds the state's lock once, so a reader
// sees the four values of one poll together.
//
// The runtime asks a pump channel for flow and pressure through the
// ILCStateValues view.
#pragma once

#include "LCSubDevice.h"
#include "StateBase.h"

class CLCState : public CState, public ILCStateValues {
public:
    CLCState();
    ~CLCState() override;

    // The extra flag: the module's reason to call the pump busy.
    bool IsBusyCondition2() override;
    // Takes flow, pressure, their flags and the extra flag from another
    // pump state (nothing of them from a state of another kind), then the
    // framework state's part.
    IState& CopyFrom(const IState& other) override;

    bool IsPressureReal() override;
    bool IsFlowReal() override;
    double GetPressure() override;
    double GetFlow() override;
    virtual void SetExtraFlag(bool flag);

    void SetFlowAndPressure(double flow, bool flowReal, double pressure, bool pressureReal);

private:
    struct Values {
        double pressure = 0.0;
        bool pressureReal = false;
        double flow = 0.0;
        bool flowReal = false;
        bool extra = false;
    };
    // One hold of this state's lock. A copy reads the other state through
    // it before it takes its own lock: holding its own while asking the
    // other could deadlock against a copy the other way.
    Values ReadValues() const;

    Values m_Values;
};
