/*
 * Keeps a detector's value and flag behind the state's lock, and lets the flag double as a busy
 * condition. Each accessor takes m_Lock for its single read or write, while CopyFrom gathers the
 * other state's data first and stores it in a second step.
 */
#include "DetectorState.h"

bool CDetectorState::IsBusyCondition2() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bDetectorFlag;
}

IState& CDetectorState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    auto* detector = dynamic_cast<const CDetectorState*>(&other);
    long value = 0;
    bool flag = false;
    Snapshot snapshot;
    if (detector) {
        // One hold of the other's lock for all its fields, released before
        // this state's lock is taken.
        CSingleLock lock(&detector->m_Lock, TRUE);
        value = detector->m_nDetectorValue;
        flag = detector->m_bDetectorFlag;
        snapshot = ReadSnapshot(other);
    } else {
        snapshot = ReadSnapshot(other);
    }
    CSingleLock lock(&m_Lock, TRUE);
    // A source of another type has no value or flag to give, so this state keeps its own and takes
    // over the snapshot alone.
    if (detector) {
        m_bDetectorFlag = flag;
        m_nDetectorValue = value;
    }
    ApplySnapshot(snapshot);
    return *this;
}

void CDetectorState::SetDetectorValue(long value) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nDetectorValue = value;
}

long CDetectorState::GetDetectorValue() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nDetectorValue;
}

void CDetectorState::SetDetectorFlag(bool flag) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bDetectorFlag = flag;
}

bool CDetectorState::IsDetectorFlag() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bDetectorFlag;
}
