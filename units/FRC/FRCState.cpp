/*
 * Keeps the fraction count and collecting flag behind the state's lock and derives the busy
 * condition and state text from the flag.
 */
#include "FRCState.h"

void CFRCState::SetCount(long count) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nCount = count;
}

long CFRCState::GetCount() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nCount;
}

void CFRCState::SetCollecting(bool collecting) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bCollecting = collecting;
}

bool CFRCState::IsCollecting() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bCollecting;
}

bool CFRCState::IsBusyCondition2() { return IsCollecting(); }

void CFRCState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    // IsCollecting takes the lock this thread already holds, which works only because it is
    // re-entrant; holding it throughout keeps the flag from changing before the text is chosen.
    if (IsCollecting())
        text.LoadString(kCollectingTextId);
    else
        CState::GetStateText(text);
}

IState& CFRCState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    if (auto* source = dynamic_cast<const CFRCState*>(&other)) {
        long count;
        bool collecting;
        {
            // Read under the other's lock only, as the framework's copy does,
            // so two states copied into each other cannot deadlock.
            CSingleLock lock(&source->m_Lock, TRUE);
            count = source->m_nCount;
            collecting = source->m_bCollecting;
        }
        // Count and flag are stored in one locked step, so no reader meets the new count with the
        // old flag.
        CSingleLock lock(&m_Lock, TRUE);
        m_nCount = count;
        m_bCollecting = collecting;
    }
    // Runs for any kind of state, after the collector part's lock is released.
    return CState::CopyFrom(other);
}
