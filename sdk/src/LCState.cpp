/*
 * Keeps a pump's flow, pressure and run flag together in one value set behind the state's lock.
 * Getters work on a copy from ReadValues, and the run flag serves as the busy condition.
 */
#include "LCState.h"

CLCState::CLCState() = default;
CLCState::~CLCState() = default;

bool CLCState::IsBusyCondition2() { return ReadValues().extra; }

CLCState::Values CLCState::ReadValues() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Values;
}

IState& CLCState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    if (auto* pump = dynamic_cast<const CLCState*>(&other)) {
        // The other state's lock is released again before this one's is taken, so two states
        // copying each other cannot block here.
        const Values values = pump->ReadValues();
        CSingleLock lock(&m_Lock, TRUE);
        m_Values = values;
    }
    return CState::CopyFrom(other);
}

bool CLCState::IsPressureReal() { return ReadValues().pressureReal; }
bool CLCState::IsFlowReal() { return ReadValues().flowReal; }
double CLCState::GetPressure() { return ReadValues().pressure; }
double CLCState::GetFlow() { return ReadValues().flow; }

void CLCState::SetExtraFlag(bool flag) {
    CSingleLock lock(&m_Lock, TRUE);
    m_Values.extra = flag;
}

// All four fields change under one lock, so a reader never sees a new value with an old validity
// mark.
void CLCState::SetFlowAndPressure(double flow, bool flowReal, double pressure, bool pressureReal) {
    CSingleLock lock(&m_Lock, TRUE);
    m_Values.flow = flow;
    m_Values.flowReal = flowReal;
    m_Values.pressure = pressure;
    m_Values.pressureReal = pressureReal;
}
