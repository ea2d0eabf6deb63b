/*
 * Answers the station's questions by laying the poll's values and the run flag over what the base
 * state classes report. The setters store under m_Lock, and GetError and GetStateText hold it from
 * the first test to the last read, so a poll cannot change the codes halfway through an answer. A
 * negative code means there is nothing to report, and the answer then falls to the base class or
 * to the next remark in line.
 */
#include "Pemra_FRCState.h"

#include "PemraTexts.h"
#include "pemra_texts.h"

namespace {
// A long instrument text would swamp the station's state line.
CString ShortRemark(const CString& text) {
    if (text.GetLength() <= CPemra_FRCState::kMaxRemarkLength) return text;
    // The three dots count towards the limit: a text of 51 characters keeps its first 47 and comes
    // out 50 long.
    return text.Left(CPemra_FRCState::kMaxRemarkLength - 3) + L"...";
}
}  // namespace

bool CPemra_FRCState::IsReady() {
    CSingleLock lock(&m_Lock, TRUE);
    return CState::IsReady() && GetSecondFlag();
}

bool CPemra_FRCState::IsBusyCondition2() { return IsRunActive(); }

bool CPemra_FRCState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    // Code 0 counts as an active error, so only negative values are handed to the base class.
    if (m_nErrorCode < 0) return CState::GetError(severity, code);
    if (severity) *severity = ErrorSeverity(static_cast<int>(m_nErrorCode));
    if (code) *code = m_nErrorCode;
    return true;
}

void CPemra_FRCState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    // The base class fills the text first because the remark is appended to it below.
    CFRCState::GetStateText(text);
    CString remark;
    if (m_nErrorCode >= 0) {
        remark = ShortRemark(ErrorText(static_cast<int>(m_nErrorCode)));
    } else if (m_bEndOfRack) {
        remark = LoadPemraText(IDS_PEMRA_REMARK_END_OF_RACK);
    } else if (IsBusy()) {
        // A running collector shows its manual mode; under the method's
        // control it shows nothing, not even a warning.
        if (m_nManualMode == 1)
            remark = LoadPemraText(IDS_PEMRA_REMARK_COLLECT_ALL);
        else if (m_nManualMode >= 2)
            remark = LoadPemraText(IDS_PEMRA_REMARK_WASTE_ALL);
    } else if (m_nWarningCode >= 0) {
        remark = ShortRemark(WarningText(static_cast<int>(m_nWarningCode)));
    }
    // With no remark, or an empty one, the collector text stays as it is, without empty brackets.
    if (remark.IsEmpty()) return;
    text += L" (";
    text += remark;
    text += L")";
}

bool CPemra_FRCState::IsCollecting() {
    CSingleLock lock(&m_Lock, TRUE);
    return CFRCState::IsCollecting();
}

void CPemra_FRCState::SetRunActive(bool active) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bRunActive = active;
}

bool CPemra_FRCState::IsRunActive() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bRunActive;
}

void CPemra_FRCState::SetStatus(long deviceState, long errorCode, long warningCode) {
    // One hold of the lock over all three stores keeps a reader from pairing a new error with an
    // old warning.
    CSingleLock lock(&m_Lock, TRUE);
    m_nDeviceState = deviceState;
    m_nErrorCode = errorCode;
    m_nWarningCode = warningCode;
}

void CPemra_FRCState::SetManualMode(long mode) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nManualMode = mode;
}

void CPemra_FRCState::SetEndOfRack(bool endOfRack) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bEndOfRack = endOfRack;
}

long CPemra_FRCState::GetDeviceState() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nDeviceState;
}

long CPemra_FRCState::GetErrorCode() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nErrorCode;
}

long CPemra_FRCState::GetWarningCode() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nWarningCode;
}

long CPemra_FRCState::GetManualMode() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nManualMode;
}

bool CPemra_FRCState::IsEndOfRack() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bEndOfRack;
}
