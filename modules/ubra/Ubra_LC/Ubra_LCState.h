// CUbra_LCState: the state of the Ubra pump - the pump's state code, error
// code and input level of the last status read, the last pressure and flow
// it reported, the poll's phase counter, the monitor's purge request and the
// keep-running flag of closing - on the pump layer's CLCState, whose flow
// and pressure the station reads.
//
// The factory makes one for the pump subdevice, which owns it. The polling
// thread writes it, the gradient runner, the station's and the window
// threads read it; every operation holds the state's own lock (CState) for
// its whole body, so a reader sees the values of one poll together.
#pragma once

#include "LCState.h"
#include "afxmt.h"
#include "kvo/win/cstring.h"

struct UbraStateSnapshot {
    long pumpState = 0;
    long errorCode = 0;
    BYTE input1 = 1;
    double pressure = 0.0;  // MPa
    double flow = 0.0;      // ml/min
};

class CUbra_LCState : public CLCState {
public:
    CUbra_LCState();
    ~CUbra_LCState() override;

    // An error code other than 0: true with severity 0 and the code;
    // otherwise the base answer.
    bool GetError(long* severity, long* code) override;
    // The base text, and " (<error text>)" while the pump reports an error.
    void GetStateText(CString& text) override;
    // From another Ubra state also the error code, state code and input
    // level; then the pump layer's part.
    IState& CopyFrom(const IState& other) override;

    long GetPumpState() const;
    void SetPumpState(long code);
    long GetErrorCode() const;
    void SetErrorCode(long code);
    BYTE GetInput1() const;
    void SetInput1(BYTE level);
    // The last readings (MPa, ml/min); the station reads them through the
    // pump layer once the poll has handed them on.
    void SetPressure(double mpa);
    void SetFlow(double mlMin);
    UbraStateSnapshot GetSnapshot() const;
    // The counter's old value modulo `phases`, then the counter grows.
    long NextPollPhase(long phases);

    // The monitor's purge command, taken by the next apply of flow.
    void SetPurgeRequest(bool request);
    bool GetPurgeRequest() const;
    // Set only while the pump subdevice is being closed with the pump kept
    // running: the stop then sends nothing.
    void SetKeepRunning(bool keep);
    bool GetKeepRunning() const;

private:
    // One field under the state's lock.
    template <class T>
    T Read(const T& field) const {
        CSingleLock lock(&m_Lock, TRUE);
        return field;
    }
    template <class T, class V>
    void Write(T& field, V value) {
        CSingleLock lock(&m_Lock, TRUE);
        field = static_cast<T>(value);
    }

    BYTE m_bKeepRunning = 0;
    long m_nPumpState = 0;
    long m_nErrorCode = 0;
    BYTE m_bInput1 = 1;
    double m_dPressure = 0.0;
    double m_dFlow = 0.0;
    long m_nPollCounter = 0;
    BYTE m_bPurgeRequest = 0;
};
