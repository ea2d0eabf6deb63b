/*
 * Holds the run flag, value and last counter of one signal state behind the state's lock. Each
 * accessor locks for a single read or write, so a sequence of calls is not atomic as a whole.
 */
#include "RiloHID_SignalAuxiliaryState.h"

CRiloHID_SignalAuxiliaryState::CRiloHID_SignalAuxiliaryState() = default;

CRiloHID_SignalAuxiliaryState::~CRiloHID_SignalAuxiliaryState() = default;

bool CRiloHID_SignalAuxiliaryState::IsBusyCondition2() { return GetRunFlag(); }

IState& CRiloHID_SignalAuxiliaryState::CopyFrom(const IState& other) {
    CState::CopyFrom(other);
    // The source's flag is read, and its lock released, before SetRunFlag takes this object's
    // lock, so this step never holds both. The value and last counter are not copied.
    if (const auto* signal = dynamic_cast<const CRiloHID_SignalAuxiliaryState*>(&other); signal && signal != this)
        SetRunFlag(signal->GetRunFlag());
    return *this;
}

void CRiloHID_SignalAuxiliaryState::SetRunFlag(bool running) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bRunFlag = running;
}

bool CRiloHID_SignalAuxiliaryState::GetRunFlag() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bRunFlag;
}

void CRiloHID_SignalAuxiliaryState::SetValue(long value) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nValue = value;
}

long CRiloHID_SignalAuxiliaryState::GetValue() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nValue;
}

void CRiloHID_SignalAuxiliaryState::SetLastCounter(long counter) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nLastCounter = counter;
}

long CRiloHID_SignalAuxiliaryState::GetLastCounter() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nLastCounter;
}
