/*
 * Keeps the last decoded pump record behind one lock and answers questions about it from other
 * threads. A stored or copied record passes through StoreStatusLocked, which derives the error and
 * warning codes in the same step, so codes and masks cannot drift apart. The getters then read one
 * field under the lock or ask the record's own predicates. Some methods call others while holding
 * the lock, so it must be one that the same thread can take again.
 */
#include "Gantu_LCState.h"

#include <algorithm>

#include "GantuTexts.h"
#include "ModuleText.h"
#include "gantu_texts.h"

CGantu_LCState::CGantu_LCState() = default;

CGantu_LCState::~CGantu_LCState() = default;

bool CGantu_LCState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    // Code 0 is a real error, so only a negative code means none.
    if (m_nErrorCode < 0) return CState::GetError(severity, code);
    if (severity) *severity = GantuErrorSeverity(m_nErrorCode);
    if (code) *code = m_nErrorCode;
    return true;
}

// One remark at most: a purging pump that also has a warning shows just the warning. The lock is
// held throughout, and GetErrorText takes it again through GetFirmwareNumber.
void CGantu_LCState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CState::GetStateText(text);
    CString remark;
    if (m_nErrorCode >= 0)
        remark = GetErrorText(m_nErrorCode);
    else if (m_nWarningCode >= 0)
        remark = GetWarningText(m_nWarningCode);
    else if (m_Status.IsPurging())
        remark = LoadModuleText(IDS_GANTU_STATE_PURGING);
    if (!remark.IsEmpty()) text += L" (" + remark + L")";
}

// A self-copy or another kind of state goes straight to the base copy. The firmware number and the
// close flag stay this state's own, so a copied error code is worded by this state's firmware.
IState& CGantu_LCState::CopyFrom(const IState& other) {
    if (const auto* gantu = dynamic_cast<const CGantu_LCState*>(&other); gantu && gantu != this) {
        // The other's fields first, under its lock only, as CState does: two
        // states copied into each other at once cannot deadlock.
        PumpStatus status;
        bool purge = false, hasStatus = false;
        double purgePressure = 0.0;
        {
            CSingleLock lock(&gantu->m_Lock, TRUE);
            status = gantu->m_Status;
            hasStatus = gantu->m_bHasStatus;
            purge = gantu->m_bPurgeRequest;
            purgePressure = gantu->m_dPurgePressure;
        }
        CSingleLock lock(&m_Lock, TRUE);
        StoreStatusLocked(status);
        // Copied rather than set to true: a source without a record must leave GetPressure on the
        // pump layer's value.
        m_bHasStatus = hasStatus;
        m_bPurgeRequest = purge;
        m_dPurgePressure = purgePressure;
    }
    return CLCState::CopyFrom(other);
}

void CGantu_LCState::StoreStatusLocked(const PumpStatus& status) {
    m_Status = status;
    // Bits 2 and 5 set give code 5. An empty mask has to give a negative number, since readers
    // take 0 as a code.
    m_nErrorCode = status.Errors.HighestSetBit();
    m_nWarningCode = status.Warnings.HighestSetBit();
}

void CGantu_LCState::StoreStatus(const PumpStatus& status) {
    CSingleLock lock(&m_Lock, TRUE);
    StoreStatusLocked(status);
    m_bHasStatus = true;
}

double CGantu_LCState::GetPressure() {
    {
        CSingleLock lock(&m_Lock, TRUE);
        // The flag decides, not the value, so a stored pressure of 0 is still answered from the
        // record.
        if (m_bHasStatus) return m_Status.Pressure;
    }
    return CLCState::GetPressure();
}

// Values that must belong together should come from one such copy; separate getter calls may
// straddle a new record.
PumpStatus CGantu_LCState::GetStatus() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status;
}

DWORD CGantu_LCState::GetStatusFlags() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.Flags;
}

int CGantu_LCState::GetErrorCode() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nErrorCode;
}

int CGantu_LCState::GetWarningCode() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nWarningCode;
}

BYTE CGantu_LCState::GetDigitalInputs() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.DigitalInputs;
}

BYTE CGantu_LCState::GetDigitalOutput() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.DigitalOutput;
}

BYTE CGantu_LCState::GetProgramState() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.ProgramState;
}

double CGantu_LCState::GetTotalFlow() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.TotalFlow;
}

int CGantu_LCState::GetShares(double* shares, int count) const {
    if (!shares || count <= 0) return 0;
    CSingleLock lock(&m_Lock, TRUE);
    // The clamp keeps the copy inside Shares; with a larger count the rest of the caller's buffer
    // stays untouched.
    const int n = std::min(count, GANTU_CHANNELS);
    std::copy(m_Status.Shares, m_Status.Shares + n, shares);
    return n;
}

int CGantu_LCState::GetErrorList(CCodeIndexList& list) const {
    CSingleLock lock(&m_Lock, TRUE);
    return BitMaskToIndexList(m_Status.Errors, list);
}

int CGantu_LCState::GetWarningList(CCodeIndexList& list) const {
    CSingleLock lock(&m_Lock, TRUE);
    return BitMaskToIndexList(m_Status.Warnings, list);
}

bool CGantu_LCState::IsPurging() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.IsPurging();
}

// Needs both bits: flags 0xC0 count as running, 0x40 or 0x80 alone do not.
bool CGantu_LCState::IsRunning() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.IsRunning();
}

bool CGantu_LCState::AreValvesClosed() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.AreValvesClosed();
}

// A purging pump is not ready: 0x80 gives true, 0xA0 false. Before a first record the default
// flags give true.
bool CGantu_LCState::IsPumpReady() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.IsReady();
}

bool CGantu_LCState::IsProgramRunning() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Status.IsProgramRunning();
}

void CGantu_LCState::SetFirmwareText(LPCTSTR firmware) {
    const LONG number = GantuFirmwareNumber(CString(firmware ? firmware : L""));
    CSingleLock lock(&m_Lock, TRUE);
    m_nFirmware = number;
}

LONG CGantu_LCState::GetFirmwareNumber() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_nFirmware;
}

CString CGantu_LCState::GetErrorText(int code) const {
    return LoadModuleText(GantuErrorTextId(code, GetFirmwareNumber()));
}

CString CGantu_LCState::GetWarningText(int code) const { return LoadModuleText(GantuWarningTextId(code)); }

CString CGantu_LCState::GetPumpStateText() const { return LoadModuleText(GantuPumpStateTextId(GetStatus())); }

void CGantu_LCState::SetPurgeRequest(bool request, double pressureMpa) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bPurgeRequest = request;
    m_dPurgePressure = pressureMpa;
}

// Reading does not clear the request; that takes a SetPurgeRequest call. The pressure is written
// even when no request is pending.
bool CGantu_LCState::GetPurgeRequest(double* pressureMpa) const {
    CSingleLock lock(&m_Lock, TRUE);
    if (pressureMpa) *pressureMpa = m_dPurgePressure;
    return m_bPurgeRequest;
}

void CGantu_LCState::SetCloseFlag(bool keepRunning) {
    CSingleLock lock(&m_Lock, TRUE);
    m_bCloseFlag = keepRunning;
}

bool CGantu_LCState::GetCloseFlag() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_bCloseFlag;
}
