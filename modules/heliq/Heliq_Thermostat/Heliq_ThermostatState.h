// CHeliq_ThermostatState: the state of the Heliq thermostat - the instrument's
// last status record, the error and warning codes it carries (the highest set
// bit of each mask), the critical-error level that chooses an error's
// severity, the firmware number the commands are gated on - and the texts the
// station shows for them.
//
// The factory makes one for the thermostat subdevice, which owns it. The
// polling thread stores the status, the station's and window threads read
// it; every operation holds the state's own lock (CState) for its whole body,
// GetStateText across its steps. The codes change only with the record
// (SetStatusRecord, or a copy, which stores the other's record the same way),
// so they always tell the record that is kept.
#pragma once

#include "BitMaskList.h"
#include "HeliqTexts.h"
#include "HeliqWire.h"
#include "ThermostatState.h"
#include "ThermostatStatus.h"

class CHeliq_ThermostatState : public CThermostatState {
public:
    CHeliq_ThermostatState();
    ~CHeliq_ThermostatState() override;

    // The ready flag, and none of the busy conditions.
    bool IsReady() override;
    // The run's busy flag.
    bool IsBusyCondition2() override;
    // An error: true with its severity (by the critical-error level) and
    // code. None: the framework's answer.
    bool GetError(long* severity, long* code) override;
    // The framework's text, then " (" + the error's text, else the warning's,
    // cut to 50 characters + ")", else " (Thermostat is OFF)" while the
    // temperature control is off.
    void GetStateText(CString& text) override;
    // From another Heliq state the status record, with the codes it gives;
    // then the thermostat's temperature and busy flag.
    IState& CopyFrom(const IState& other) override;

    // Stores the record and derives the error and warning codes anew.
    void SetStatusRecord(const ThermostatStatus& status);
    ThermostatStatus GetStatusRecord() const;
    DWORD GetStatusByte() const;
    int GetErrorCode() const;
    int GetWarningCode() const;
    BYTE GetDigitalInputs() const;
    // The codes of the set bits of each mask, lowest first.
    int GetErrorBits(CCodeIndexList& list) const;
    int GetWarningBits(CCodeIndexList& list) const;

    // The firmware text of the identification ("3.15" gives 315). Until the
    // first identification the number is HELIQ_FW_UNKNOWN.
    void SetFirmwareNumber(LPCTSTR firmware);
    LONG GetFirmwareNumber() const;
    void SetCritErrorLevel(LONG level);
    LONG GetCritErrorLevel() const;
    // 5 for a code below the critical-error level, else 0.
    long GetSeverity(int code) const;

    // The module's texts of a status byte, an error code and a warning code.
    static CString StateText(DWORD status);
    static CString ErrorText(int code);
    static CString WarningText(int code);

private:
    // Under the lock.
    void StoreStatusLocked(const ThermostatStatus& status);

    ThermostatStatus m_Status;
    LONG m_nCritErrorLevel = HELIQ_DEFAULT_CRIT_ERROR_LEVEL;
    int m_nError = -1;
    int m_nWarning = -1;
    LONG m_nFirmwareNumber = HELIQ_FW_UNKNOWN;
};
