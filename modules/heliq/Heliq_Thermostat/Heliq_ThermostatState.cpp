/*
 * Turns the last stored status record into what the station asks for: ready and error answers, a
 * severity and a line of text. A polled record and a copied one both pass through
 * StoreStatusLocked, which derives the codes in the same locked step, so a reader on another
 * thread cannot meet a record with another's codes. The critical-error level and the firmware
 * number come in through their own setters and are not part of a copy.
 */
#include "Heliq_ThermostatState.h"

#include "ModuleText.h"
#include "heliq_texts.h"

CHeliq_ThermostatState::CHeliq_ThermostatState() = default;

CHeliq_ThermostatState::~CHeliq_ThermostatState() = default;

CString CHeliq_ThermostatState::StateText(DWORD status) { return LoadModuleText(HeliqStateTextId(status)); }

CString CHeliq_ThermostatState::ErrorText(int code) { return LoadModuleText(HeliqErrorTextId(code)); }

CString CHeliq_ThermostatState::WarningText(int code) { return LoadModuleText(HeliqWarningTextId(code)); }

bool CHeliq_ThermostatState::IsReady() {
    CSingleLock lock(&m_Lock, TRUE);
    // One lock spans both calls, so SetBusy on another thread cannot change the flag between them.
    return CState::IsReady() && !IsBusy();
}

bool CHeliq_ThermostatState::IsBusyCondition2() { return GetBusy(); }

bool CHeliq_ThermostatState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    // Bit 0 is a possible error, so code 0 counts as one and a negative value means none.
    if (m_nError < 0) return CState::GetError(severity, code);
    // With a level of 10, code 7 gives severity 5 and code 12 gives 0.
    if (severity) *severity = HeliqErrorSeverity(m_nError, m_nCritErrorLevel);
    if (code) *code = m_nError;
    return true;
}

void CHeliq_ThermostatState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CState::GetStateText(text);
    CString remark;
    // At most one remark is added: an error hides a warning, and either hides the off text.
    // Without codes, status 0x80 gets the off text and 0xC1 gets none; the start-up modes 0x00 and
    // 0x40 count as off too.
    if (m_nError >= 0)
        remark = HeliqCutRemark(ErrorText(m_nError));
    else if (m_nWarning >= 0)
        remark = HeliqCutRemark(WarningText(m_nWarning));
    else if (!HeliqIsControlOn(m_Status.Status))
        remark = LoadModuleText(IDS_HELIQ_THERMOSTAT_OFF);
    if (!remark.IsEmpty()) text += L" (" + remark + L")";
}

IState& CHeliq_ThermostatState::CopyFrom(const IState& other) {
    if (const auto* heliq = dynamic_cast<const CHeliq_ThermostatState*>(&other); heliq && heliq != this) {
        ThermostatStatus status;
        {
            // Released before this state's own lock is taken, so two states copying each other
            // cannot deadlock.
            CSingleLock lock(&heliq->m_Lock, TRUE);
            status = heliq->m_Status;
        }
        // The codes follow the record copied, not the ones this state had:
        // a copy whose codes told another record would report an error the
        // instrument no longer has, or miss one it has.
        CSingleLock lock(&m_Lock, TRUE);
        StoreStatusLocked(status);
    }
    return CThermostatState::CopyFrom(other);
}

void CHeliq_ThermostatState::StoreStatusLocked(const ThermostatStatus& status) {
    m_Status = status;
    // With error bits 2 and 5 set the code is 5; GetErrorBits still lists both.
    m_nError = status.ErrorMask.HighestSetBit();
    m_nWarning = status.WarningMask.HighestSetBit();
}

void CHeliq_ThermostatState::SetStatusRecord(const ThermostatStatus& status) {
    CSingleLock lock(&m_Lock, TRUE);
    StoreStatusLocked(status);
}

// The copy's fields belong to one record, while separate getter calls may straddle a new poll.
ThermostatStatus CHeliq_ThermostatState::GetStatusRecord() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status;
}

DWORD CHeliq_ThermostatState::GetStatusByte() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.Status;
}

int CHeliq_ThermostatState::GetErrorCode() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nError;
}

int CHeliq_ThermostatState::GetWarningCode() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nWarning;
}

BYTE CHeliq_ThermostatState::GetDigitalInputs() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.DigitalInputs;
}

int CHeliq_ThermostatState::GetErrorBits(CCodeIndexList& list) const {
    CSingleLock lock(&m_Lock, TRUE);
    return BitMaskToIndexList(m_Status.ErrorMask, list);
}

int CHeliq_ThermostatState::GetWarningBits(CCodeIndexList& list) const {
    CSingleLock lock(&m_Lock, TRUE);
    return BitMaskToIndexList(m_Status.WarningMask, list);
}

void CHeliq_ThermostatState::SetFirmwareNumber(LPCTSTR firmware) {
    // Parsed before locking, so readers do not wait for it; null is parsed as empty text.
    const LONG number = HeliqFirmwareNumber(CString(firmware ? firmware : L""));
    CSingleLock lock(&m_Lock, TRUE);
    m_nFirmwareNumber = number;
}

LONG CHeliq_ThermostatState::GetFirmwareNumber() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nFirmwareNumber;
}

void CHeliq_ThermostatState::SetCritErrorLevel(LONG level) {
    CSingleLock lock(&m_Lock, TRUE);
    m_nCritErrorLevel = level;
}

LONG CHeliq_ThermostatState::GetCritErrorLevel() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nCritErrorLevel;
}

long CHeliq_ThermostatState::GetSeverity(int code) const { return HeliqErrorSeverity(code, GetCritErrorLevel()); }
