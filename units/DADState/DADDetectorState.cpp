/*
 * Keeps a detector channel's device state and error word under one lock and derives from them the
 * severity, code and text the station asks for, falling back on the base class where they add
 * nothing. The setters store what a poll brought, and CopyFrom carries both values to another
 * state. ReportRaisedDADErrors compares a new word with the stored one, so a word that is stored
 * first raises nothing.
 */
#include "DADDetectorState.h"

#include "DADTexts.h"
#include "Protocol.h"
#include "afxmt.h"

bool CDADDetectorState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    if (!(m_dwErrorBits & kDADErrorMask)) return CState::GetError(severity, code);
    if (severity) *severity = GetDADErrorSeverity(m_dwErrorBits);
    // The station gets the whole word, the note bits with it, as the code.
    if (code) *code = static_cast<long>(m_dwErrorBits);
    return true;
}

void CDADDetectorState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CState::GetStateText(text);
    if (m_nDeviceState != DAD_STATE_LAMP_OFF) return;
    text += L" (";
    text += GetDADDeviceStateText(DAD_STATE_LAMP_OFF);
    text += L")";
}

IState& CDADDetectorState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    // A source of another type leaves the device state and error word here as they are; only the
    // base part is copied.
    if (auto* source = dynamic_cast<const CDADDetectorState*>(&other)) {
        long deviceState;
        DWORD errorBits;
        {
            // The source's lock is released before this object's own is taken, so two states
            // copying from each other cannot block each other here.
            CSingleLock lock(&source->m_Lock, TRUE);
            deviceState = source->m_nDeviceState;
            errorBits = source->m_dwErrorBits;
        }
        CSingleLock lock(&m_Lock, TRUE);
        m_nDeviceState = deviceState;
        m_dwErrorBits = errorBits;
    }
    return CDetectorState::CopyFrom(other);
}

void CDADDetectorState::SetDeviceState(long deviceState) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nDeviceState = deviceState;
}

long CDADDetectorState::GetDeviceState() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nDeviceState;
}

void CDADDetectorState::SetErrorBits(DWORD errorBits) {
    CSingleLock lock(&m_Lock, TRUE);
    m_dwErrorBits = errorBits;
}

DWORD CDADDetectorState::GetErrorNumber() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_dwErrorBits;
}

// With 0x1 stored and 0x5 polled, only 0x4 is raised: the text and severity describe that bit,
// while the code sent is 0x5.
void ReportRaisedDADErrors(CDADDetectorState& state, DWORD errors, CProtocolCommand* protocol) {
    const DWORD raised = errors & ~state.GetErrorNumber() & kDADErrorMask;
    if (raised == 0) return;
    const CString text = FormatErrorBits(raised, true);
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    ReportDeviceError(protocol, GetDADErrorSeverity(raised), static_cast<long>(errors), 0, L"%s", text.GetString());
}
