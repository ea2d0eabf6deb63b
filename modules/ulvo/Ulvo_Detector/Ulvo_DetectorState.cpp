/*
 * Keeps the last status record of the instrument and answers readiness, error, text and value
 * queries from it. A record comes in through SetStatus or CopyFrom, and both pass it to
 * TakeStatus, which stores it and works out the highest error and warning numbers in one locked
 * step. The queries take the same lock, so they see a record together with its own numbers. A
 * negative highest number means that none is active.
 */
#include "Ulvo_DetectorState.h"

#include "UlvoTexts.h"
#include "ulvo_texts.h"

bool CUlvo_DetectorState::IsReady() {
    CSingleLock lock(&m_Lock, TRUE);
    return CState::IsReady() && GetSecondFlag();
}

bool CUlvo_DetectorState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    // Number 0 is a valid error, so only a negative number hands the question to the base class.
    // GetSeverity takes the lock again while it is held here, which works only because the lock is
    // re-entrant.
    if (m_nHighestError < 0) return CState::GetError(severity, code);
    if (severity) *severity = GetSeverity(m_nHighestError);
    if (code) *code = m_nHighestError;
    return true;
}

void CUlvo_DetectorState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CState::GetStateText(text);
    CString remark;
    // Only one remark is shown: an error hides a warning, and either hides the lamp remark. With
    // none of them the base text stays as it is.
    if (m_nHighestError >= 0) {
        remark = ShortStateRemark(FormatErrorText(static_cast<int>(m_nHighestError)));
    } else if (m_nHighestWarning >= 0) {
        remark = ShortStateRemark(FormatWarningText(static_cast<int>(m_nHighestWarning)));
    } else if (IsStateLampsOff(m_Status.m_nState)) {
        remark = LoadUlvoString(IDS_ULVO_LAMP_IS_OFF);
    } else {
        return;
    }
    AppendStateRemark(text, remark);
}

IState& CUlvo_DetectorState::CopyFrom(const IState& other) {
    if (&other == this) return *this;
    if (auto* source = dynamic_cast<const CUlvo_DetectorState*>(&other)) {
        // The other's record is read under its lock only, then taken under
        // this one's: holding both could deadlock two states copied into
        // each other.
        CUlvoStatus status;
        {
            CSingleLock lock(&source->m_Lock, TRUE);
            status = source->m_Status;
        }
        TakeStatus(status, true);
    }
    // A source of another class skips the record and gives only its base parts.
    return CDetectorState::CopyFrom(other);
}

void CUlvo_DetectorState::SetStatus(const CUlvoStatus& status) { TakeStatus(status, false); }

void CUlvo_DetectorState::TakeStatus(const CUlvoStatus& status, bool keepLamps) {
    CSingleLock lock(&m_Lock, TRUE);
    if (keepLamps)
        m_Status.AssignKeepingLamps(status);
    else
        m_Status = status;
    // Both numbers must be worked out again whenever the record changes, or GetError and
    // GetStateText would report codes that the masks no longer hold.
    m_nHighestError = m_Status.m_Errors.HighestSetBit();
    m_nHighestWarning = m_Status.m_Warnings.HighestSetBit();
}

void CUlvo_DetectorState::GetStatus(CUlvoStatus& status) {
    CSingleLock lock(&m_Lock, TRUE);
    status = m_Status;
}

long CUlvo_DetectorState::GetDeviceState() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.m_nState;
}

long CUlvo_DetectorState::GetHighestError() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nHighestError;
}

long CUlvo_DetectorState::GetHighestWarning() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nHighestWarning;
}

double CUlvo_DetectorState::GetWavelength() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.m_dWavelength;
}

BYTE CUlvo_DetectorState::GetDigIn() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.m_nDigIn;
}

BYTE CUlvo_DetectorState::GetDigOut() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.m_nDigOut;
}

double CUlvo_DetectorState::GetAnalogIn() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.m_dAnalogIn;
}

int CUlvo_DetectorState::GetErrorList(CCodeIndexList& list) {
    CSingleLock lock(&m_Lock, TRUE);
    return BitMaskToIndexList(m_Status.m_Errors, list);
}

int CUlvo_DetectorState::GetWarningList(CCodeIndexList& list) {
    CSingleLock lock(&m_Lock, TRUE);
    return BitMaskToIndexList(m_Status.m_Warnings, list);
}

// The level is set on the identifying thread and read on the station's: the
// lock keeps that a plain, race-free exchange.
void CUlvo_DetectorState::SetCritErrorLevel(long level) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nCritErrorLevel = level;
}

long CUlvo_DetectorState::GetSeverity(long error) {
    CSingleLock lock(&m_Lock, TRUE);
    // The level itself belongs to the upper group: with the default of 52, error 51 gives 5 and
    // error 52 gives 0.
    return error < m_nCritErrorLevel ? SEVERITY_BELOW_LEVEL : SEVERITY_FROM_LEVEL;
}
