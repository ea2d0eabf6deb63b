// CGantu_LCState: the state of a Gantu pump channel - the pump's last status
// record, the error and warning codes it carries (the highest set bit of
// each mask), the firmware number the codes are read with, the purge request
// of the monitor's purge dialog and the keep-running flag of closing - and
// the texts the station shows for them.
//
// The factory makes one per channel subdevice, which owns it. The polling
// thread stores the status, the station's and window threads read it; every
// operation holds the state's own lock (CState) for its whole body, so a
// reader sees one record, never parts of two. The codes change only with
// StoreStatus (or a copy, which stores the other state's record the same
// way).
//
// The pump layer's part (CLCState) holds this channel's own flow and the
// pump's pressure, which the master's poll writes into every channel's
// state; the record is the whole pump's and lives only in the master's.
#pragma once

#include "BitMaskList.h"
#include "GantuWire.h"
#include "PumpStatus.h"
#include "LCState.h"

class CGantu_LCState : public CLCState {
public:
    CGantu_LCState();
    ~CGantu_LCState() override;

    // No error: the base answer. Otherwise true, with the error's severity
    // (GantuErrorSeverity) and code.
    bool GetError(long* severity, long* code) override;
    // The base state text, then the error's text in parentheses, else the
    // warning's, else "Purging" while the pump purges.
    void GetStateText(CString& text) override;
    // From another Gantu state also the status record (program state
    // included), with the codes it gives, and the purge request; then the
    // pump layer's flow and pressure.
    IState& CopyFrom(const IState& other) override;

    // The pressure of the stored record, which run preparation does not
    // blank; a state that never had a record (a channel other than the
    // master) answers the pump layer's pressure, which the poll gives it.
    double GetPressure() override;
    // Stores the record and derives the error and warning codes anew.
    void StoreStatus(const PumpStatus& status);
    PumpStatus GetStatus() const;
    DWORD GetStatusFlags() const;
    int GetErrorCode() const;
    int GetWarningCode() const;
    BYTE GetDigitalInputs() const;
    BYTE GetDigitalOutput() const;
    BYTE GetProgramState() const;
    double GetTotalFlow() const;
    // Up to `count` (at most 4) shares into `shares`; answers how many.
    int GetShares(double* shares, int count) const;
    // The codes of the set bits of each mask, lowest first.
    int GetErrorList(CCodeIndexList& list) const;
    int GetWarningList(CCodeIndexList& list) const;

    bool IsPurging() const;
    bool IsRunning() const;
    bool AreValvesClosed() const;
    bool IsPumpReady() const;
    bool IsProgramRunning() const;

    // The firmware text of the identification ("5.10" gives 510).
    void SetFirmwareText(LPCTSTR firmware);
    LONG GetFirmwareNumber() const;

    // The texts of an error code (as this state's firmware numbers it) and
    // of a warning code.
    CString GetErrorText(int code) const;
    CString GetWarningText(int code) const;
    // The pump's own state text (the monitor's status line).
    CString GetPumpStateText() const;

    // The purge the monitor's dialog asks for, consumed by the next apply.
    void SetPurgeRequest(bool request, double pressureMpa);
    bool GetPurgeRequest(double* pressureMpa = nullptr) const;
    // Set only while the channel is being closed: the pump keeps running.
    void SetCloseFlag(bool keepRunning);
    bool GetCloseFlag() const;

private:
    // Under the lock.
    void StoreStatusLocked(const PumpStatus& status);

    PumpStatus m_Status;
    int m_nErrorCode = -1;
    int m_nWarningCode = -1;
    LONG m_nFirmware = GANTU_FW_UNKNOWN;
    bool m_bPurgeRequest = false;
    double m_dPurgePressure = 1.0;  // MPa
    bool m_bCloseFlag = false;
    bool m_bHasStatus = false;  // a record was stored
};
