/*
 * Answers what the collector is doing from a few stored values, for callers on several threads.
 * The poll feeds in the report counter and readiness, while the setters record the run, the
 * recycle interval and the tube that the state text then describes.
 */
#include "Nerio_FRCState.h"

#include "NerioTexts.h"
#include "nerio_texts.h"

bool CNerio_FRCState::IsReady() {
    CSingleLock lock(&m_Lock, TRUE);
    return CState::IsReady() && GetSecondFlag();
}

bool CNerio_FRCState::IsBusyCondition2() { return IsBusyFlag(); }

bool CNerio_FRCState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    return CState::GetError(severity, code);
}

bool CNerio_FRCState::IsCollecting() {
    CSingleLock lock(&m_Lock, TRUE);
    return CFRCState::IsCollecting();
}

void CNerio_FRCState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CFRCState::GetStateText(text);
    CString remark;
    // An open recycle interval hides the fraction: number 2 while tube 5 collects shows the
    // recycle alone. The tube starts at 1, so without the collecting test an idle collector would
    // show a fraction.
    if (m_nRecycleNumber > 0)
        remark = NerioNumberedText(IDS_NERIO_RECYCLE, m_nRecycleNumber);
    else if (m_bCollecting && m_nTube > 0)
        remark = NerioNumberedText(IDS_NERIO_FRACTION, m_nTube);
    if (remark.IsEmpty()) return;
    text += L" (";
    text += remark;
    text += L")";
}

void CNerio_FRCState::SetBusy(bool busy) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bBusy = busy;
}

bool CNerio_FRCState::IsBusyFlag() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bBusy;
}

void CNerio_FRCState::SetRecycleNumber(long number) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nRecycleNumber = number;
}

long CNerio_FRCState::GetRecycleNumber() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nRecycleNumber;
}

void CNerio_FRCState::SetTube(long tube) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nTube = tube;
}

long CNerio_FRCState::GetTube() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nTube;
}

void CNerio_FRCState::SetPolledCounter(long counter) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nPolledCounter = counter;
}

long CNerio_FRCState::GetPolledCounter() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nPolledCounter;
}

bool CNerio_FRCState::TakePolledCounter(long counter) {
    CSingleLock lock(&m_Lock, TRUE);
    // Comparing and storing under one lock lets a single caller claim each change. With 7 stored,
    // 8 gives true and a second 8 false; a lower counter is new too, so a restarted count still
    // registers.
    if (counter == m_nPolledCounter) return false;
    m_nPolledCounter = counter;
    return true;
}
