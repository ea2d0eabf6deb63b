/*
 * Joins the base detector state with the status the instrument last reported. SetDeviceStatus
 * stores state, error and warning in one locked step, and the readers take the same lock. A
 * negative error or warning index means there is none, so index 0 counts as a real entry; the
 * error and text queries then fall back to what the base class answers.
 */
#include "Tavra_DetectorState.h"

#include "TavraTexts.h"
#include "subdevices.h"

bool CTavra_DetectorState::IsReady() {
    CSingleLock lock(&m_Lock, TRUE);
    return CState::IsReady() && GetSecondFlag();
}

bool CTavra_DetectorState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    if (m_nError < 0) return CState::GetError(severity, code);
    // GetErrorSeverity takes the lock again on this thread, so the lock must stay re-entrant. With
    // the default level 52, error 51 gives severity 5 and error 52 gives 0.
    if (severity) *severity = GetErrorSeverity(m_nError);
    if (code) *code = m_nError;
    return true;
}

void CTavra_DetectorState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CState::GetStateText(text);
    CString remark;
    // One remark at most is added: an error hides a warning, and either hides the lamp text. With
    // none of them the base text stays as it is.
    if (m_nError >= 0) {
        remark = ShortStateRemark(GetErrorText(m_nError, true));
    } else if (m_nWarning >= 0) {
        remark = ShortStateRemark(GetWarningText(m_nWarning, true));
    } else if (IsStateLampsOff(m_nDeviceState)) {
        remark.LoadString(IDS_TAVRA_LAMP_IS_OFF);
    } else {
        return;
    }
    AppendStateRemark(text, remark);
}

IState& CTavra_DetectorState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    if (auto* source = dynamic_cast<const CTavra_DetectorState*>(&other)) {
        // The source's values go through locals so that its lock is released before this object's
        // lock is taken. Holding both at once could deadlock two threads that copy in opposite
        // directions.
        long deviceState, error, warning, level;
        {
            CSingleLock lock(&source->m_Lock, TRUE);
            deviceState = source->m_nDeviceState;
            error = source->m_nError;
            warning = source->m_nWarning;
            level = source->m_nCritErrorLevel;
        }
        CSingleLock lock(&m_Lock, TRUE);
        m_nDeviceState = deviceState;
        m_nError = error;
        m_nWarning = warning;
        m_nCritErrorLevel = level;
    }
    // The base part is copied for a source of another state class too; in that case the instrument
    // values here keep their old contents.
    return CDetectorState::CopyFrom(other);
}

void CTavra_DetectorState::SetDeviceStatus(long deviceState, long error, long warning) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nDeviceState = deviceState;
    m_nError = error;
    m_nWarning = warning;
}

void CTavra_DetectorState::SetCritErrorLevel(long level) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nCritErrorLevel = level;
}

long CTavra_DetectorState::GetErrorSeverity(long error) {
    CSingleLock lock(&m_Lock, TRUE);
    return error < m_nCritErrorLevel ? 5 : 0;
}

long CTavra_DetectorState::GetDeviceState() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nDeviceState;
}

long CTavra_DetectorState::GetErrorIndex() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nError;
}

long CTavra_DetectorState::GetWarningIndex() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nWarning;
}

long CTavra_DetectorState::GetCritErrorLevel() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nCritErrorLevel;
}
