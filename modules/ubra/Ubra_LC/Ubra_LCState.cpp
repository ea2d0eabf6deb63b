#include "Ubra_LCState.h"

#include "UbraTexts.h"
#include "afxmt.h"

namespace {
// A pump error is an error of the run, not of the connection.
constexpr long kPumpErrorSeverity = 0;
}  // namespace

CUbra_LCState::CUbra_LCState() = default;

CUbra_LCState::~CUbra_LCState() = default;

bool CUbra_LCState::GetError(long* severity, long* code) {
    CSingleLock lock(&m_Lock, TRUE);
    if (m_nErrorCode == 0) return CLCState::GetError(severity, code);
    if (severity) *severity = kPumpErrorSeverity;
    if (code) *code = m_nErrorCode;
    return true;
}

void CUbra_LCState::GetStateText(CString& text) {
    CSingleLock lock(&m_Lock, TRUE);
    CLCState::GetStateText(text);
    if (m_nErrorCode != 0) text += L" (" + UbraErrorText(m_nErrorCode) + L")";
}

IState& CUbra_LCState::CopyFrom(const IState& other) {
    // The other's fields are read under its own lock before this one is
    // taken (see CState): two states copied into each other cannot deadlock.
    if (auto* ubra = dynamic_cast<const CUbra_LCState*>(&other); ubra && ubra != this) {
        const UbraStateSnapshot snapshot = ubra->GetSnapshot();
        CSingleLock lock(&m_Lock, TRUE);
        m_nErrorCode = snapshot.errorCode;
        m_nPumpState = snapshot.pumpState;
        m_bInput1 = snapshot.input1;
    }
    return CLCState::CopyFrom(other);
}

long CUbra_LCState::GetPumpState() const { return Read(m_nPumpState); }

void CUbra_LCState::SetPumpState(long code) { Write(m_nPumpState, code); }

long CUbra_LCState::GetErrorCode() const { return Read(m_nErrorCode); }

void CUbra_LCState::SetErrorCode(long code) { Write(m_nErrorCode, code); }

BYTE CUbra_LCState::GetInput1() const { return Read(m_bInput1); }

void CUbra_LCState::SetInput1(BYTE level) { Write(m_bInput1, level); }

void CUbra_LCState::SetPressure(double mpa) { Write(m_dPressure, mpa); }

void CUbra_LCState::SetFlow(double mlMin) { Write(m_dFlow, mlMin); }

UbraStateSnapshot CUbra_LCState::GetSnapshot() const {
    CSingleLock lock(&m_Lock, TRUE);
    return {m_nPumpState, m_nErrorCode, m_bInput1, m_dPressure, m_dFlow};
}

long CUbra_LCState::NextPollPhase(long phases) {
    CSingleLock lock(&m_Lock, TRUE);
    const long phase = phases > 0 ? m_nPollCounter % phases : 0;
    // The counter runs on across the connection; it wraps at a multiple of
    // the phase counts the poll uses, so the sequence goes on unbroken.
    constexpr long kWrap = 0x3FFFFFF0;
    m_nPollCounter = (m_nPollCounter + 1) % kWrap;
    return phase;
}

void CUbra_LCState::SetPurgeRequest(bool request) { Write(m_bPurgeRequest, request); }

bool CUbra_LCState::GetPurgeRequest() const { return Read(m_bPurgeRequest) != 0; }

void CUbra_LCState::SetKeepRunning(bool keep) { Write(m_bKeepRunning, keep); }

bool CUbra_LCState::GetKeepRunning() const { return Read(m_bKeepRunning) != 0; }
