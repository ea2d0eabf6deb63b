// CUlvo_DetectorState: the Ulvo detector subdevice's state. Besides the
// detector state it keeps the instrument's last status record, the highest
// active error and warning numbers worked out from the record's masks, and
// the critical error level that splits errors into two severities. Made by
// the module factory, owned by the subdevice.
//
// The poll writes the record on the polling thread (SetStatus); the
// station, the runtime, the monitor and the reports read it on theirs.
// Every member is guarded by the state's (re-entrant) lock, and a record
// and the numbers worked out from it change together, so no reader sees a
// mixed set; readers that need several fields take a copy (GetStatus).
#pragma once

#include "BitMaskList.h"
#include "DetectorState.h"
#include "StateRemark.h"
#include "UlvoStatus.h"

class CUlvo_DetectorState : public CDetectorState {
public:
    // Errors numbered below this level are the severe ones until the
    // instrument's own level is known.
    static constexpr long kDefaultCritErrorLevel = 52;
    // Severities handed to the station with an instrument error.
    enum : long { SEVERITY_BELOW_LEVEL = 5, SEVERITY_FROM_LEVEL = 0 };
    // Longest error or warning text shown whole in the state text.
    static constexpr int kMaxRemarkLength = kMaxStateRemarkLength;

    CUlvo_DetectorState() = default;
    ~CUlvo_DetectorState() override = default;

    // Ready only while the instrument reports ready (the poll sets the ready
    // bit) and the method was sent.
    bool IsReady() override;
    // The highest active error (severity by GetSeverity, its number as
    // code), else the base answer. Either pointer may be null.
    bool GetError(long* severity, long* code) override;
    // The base text, then in parentheses the highest error's text, else the
    // highest warning's (either cut to kMaxRemarkLength), else "Lamp is OFF"
    // while the lamps are off.
    void GetStateText(CString& text) override;
    // From another Ulvo state its record, all but the lamp states (this
    // state keeps the lamps it shows); then the detector and base parts.
    IState& CopyFrom(const IState& other) override;

    // Replaces the whole record (lamps included) and works out the highest
    // error and warning again.
    void SetStatus(const CUlvoStatus& status);
    void GetStatus(CUlvoStatus& status);

    long GetDeviceState();
    long GetHighestError();
    long GetHighestWarning();
    double GetWavelength();
    BYTE GetDigIn();
    BYTE GetDigOut();
    double GetAnalogIn();
    // The numbers of the active errors (warnings), rising; answers the count.
    int GetErrorList(CCodeIndexList& list);
    int GetWarningList(CCodeIndexList& list);

    // The instrument's level, from its hardware record at identification.
    void SetCritErrorLevel(long level);
    long GetSeverity(long error);

protected:
    CUlvoStatus m_Status;
    long m_nCritErrorLevel = kDefaultCritErrorLevel;
    long m_nHighestError = -1;
    long m_nHighestWarning = -1;

private:
    void TakeStatus(const CUlvoStatus& status, bool keepLamps);
};
