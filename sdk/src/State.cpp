/*
 * Keeps a state number and a byte of flags, and derives the status text from both. The locking
 * members call one another while m_Lock is held, for instance ApplySnapshot calling SetState, so
 * the lock must be one its owner can take again. Copying from another state goes through a
 * Snapshot, which carries the number and the ready flag.
 */
#include "StateBase.h"

#include "CtrlApp.h"  // IsDemoMode

CState::CState() = default;
CState::~CState() = default;

// Demo mode answers 1 whatever number is stored; the stored number is left as it is.
long CState::GetState() {
    CSingleLock lock(&m_Lock, TRUE);
    return IsDemoMode() ? 1 : m_nState.load(std::memory_order_relaxed);
}

void CState::SetState(long state) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nState.store(state, std::memory_order_relaxed);
}

bool CState::IsReady() {
    CSingleLock lock(&m_Lock, TRUE);
    return (m_Flags & FlagReady) != 0;
}

bool CState::IsBusyCondition1() { return false; }
bool CState::IsBusyCondition2() { return false; }
bool CState::IsBusyCondition3() { return false; }

bool CState::GetError(long* severity, long* code) {
    if (GetState() == 1) return false;
    if (severity) *severity = 12;
    if (code) *code = 1008;
    return true;
}

// The first match wins: a state other than 1 gives 222 before busy or ready is asked, and with
// both flags set the answer is 215, not 216.
UINT CState::GetStateTextID() {
    CSingleLock lock(&m_Lock, TRUE);
    long severity = 0, code = 0;
    if (GetState() != 1) return 222;
    if (GetError(&severity, &code)) return 220;
    if (IsBusy()) return 218;
    if (IsReady()) return 215;
    if (GetSecondFlag()) return 216;
    return 234;
}

void CState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    text.LoadString(GetStateTextID());
}

bool CState::IsBusy() { return IsBusyCondition1() || IsBusyCondition2() || IsBusyCondition3(); }
bool CState::IsReadyAndIdle() { return IsReady() && !IsBusy(); }
bool CState::IsIdle() { return !IsBusy(); }

// Tests the stored number itself, so demo mode has no influence here.
bool CState::IsStateNonZero() { return m_nState.load(std::memory_order_relaxed) != 0; }

CState::Snapshot CState::ReadSnapshot(const IState& other) {
    // IState's getters are not const; reading changes nothing.
    IState& source = const_cast<IState&>(other);
    Snapshot s;
    if (auto* state = dynamic_cast<const CState*>(&other)) {
        // Held across both reads so that the number and the flag belong to the same moment.
        CSingleLock lock(&state->m_Lock, TRUE);
        s.state = source.GetState();
        s.ready = source.IsReady();
    } else {
        s.state = source.GetState();
        s.ready = source.IsReady();
    }
    return s;
}

void CState::ApplySnapshot(const Snapshot& snapshot) {
    CSingleLock lock(&m_Lock, TRUE);
    SetState(snapshot.state);
    SetReady(snapshot.ready);
}

IState& CState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    // The source's lock is free again before this object's is taken, so two states copying from
    // each other cannot deadlock. The method-sent flag is not carried over.
    ApplySnapshot(ReadSnapshot(other));
    return *this;
}

IState& CState::Assign(const IState*, long) { return *this; }

void CState::SetReady(bool ready) {
    CSingleLock lock(&m_Lock, TRUE);
    if (ready) m_Flags |= FlagReady;
    else m_Flags &= static_cast<BYTE>(~FlagReady);
}

bool CState::GetSecondFlag() {
    CSingleLock lock(&m_Lock, TRUE);
    return (m_Flags & FlagMethodSent) != 0;
}

void CState::SetMethodSent(bool sent) {
    CSingleLock lock(&m_Lock, TRUE);
    if (sent) m_Flags |= FlagMethodSent;
    else m_Flags &= static_cast<BYTE>(~FlagMethodSent);
}
