/*
 * Stores device state, error number and series flag as one locked set, from which GetError and
 * GetStateText refine the base class's answers.
 */
#include "Qor_DetectorState.h"

#include "QorTexts.h"
#include "afxmt.h"
#include "qor_subdevices.h"

bool CQor_DetectorState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    // Bit 0 is a valid error, so only a negative number means that none is active.
    if (m_nErrorNumber < 0) return CState::GetError(severity, code);
    if (severity) *severity = GetErrorSeverity(static_cast<int>(m_nErrorNumber), m_bSeries18, kQorErrorLevel);
    if (code) *code = m_nErrorNumber;
    return true;
}

void CQor_DetectorState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CState::GetStateText(text);
    CString remark;
    // An active error hides the idle remark; with neither, the base text stays as it is.
    if (m_nErrorNumber >= 0)
        remark = ShortStateRemark(GetErrorText(static_cast<int>(m_nErrorNumber), m_bSeries18));
    else if (IsIdleState(static_cast<int>(m_nDeviceState)))
        remark = LoadQorString(IDS_QOR_LAMP_IS_OFF);
    else
        return;
    AppendStateRemark(text, remark);
}

IState& CQor_DetectorState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    // A source of another kind leaves the three values here unchanged, and only the base copy
    // runs.
    if (auto* source = dynamic_cast<const CQor_DetectorState*>(&other)) {
        long deviceState, error;
        bool series18;
        {
            // The source's lock is released before SetStatus takes this object's, so two states
            // copied into each other at once cannot deadlock here.
            CSingleLock lock(&source->m_Lock, TRUE);
            deviceState = source->m_nDeviceState;
            error = source->m_nErrorNumber;
            series18 = source->m_bSeries18;
        }
        SetStatus(deviceState, error, series18);
    }
    return CDetectorState::CopyFrom(other);
}

void CQor_DetectorState::SetStatus(long deviceState, long errorNumber, bool series18) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nDeviceState = deviceState;
    m_nErrorNumber = errorNumber;
    m_bSeries18 = series18;
}

long CQor_DetectorState::GetErrorNumber() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nErrorNumber;
}

long CQor_DetectorState::GetDeviceState() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nDeviceState;
}
