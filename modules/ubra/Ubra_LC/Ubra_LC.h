// CUbra_LC: the Ubra pump as the runtime runs it - the runtime's pump
// subdevice (set flow, gradient runner) under the pump's class identifier,
// with the pump's state (CUbra_LCState). The device makes the one pump
// through the factory; its protocol is the factory's CUbra_LCProtocol.
//
// On top of the pump layer's run (CLCRunPump: flow and pressure forgotten
// when a run is prepared, the run marked in the state) it answers the
// station's capability queries from the auxiliary-pump option, keeps
// the pump running through a close when the user asked for it, and starts
// an auxiliary pump at the method's initial flow. The command lock is held
// by the protocol across the exchanges that change the pump's state, so
// that an apply of flow and a method write never interleave their lines.
//
// Owned by its device; the runtime's threads (poll, gradient runner) and
// the station's thread call it as they call any pump subdevice. It reads
// the device's configurations under the device lock.
#pragma once

#include <mutex>

#include "UbraClassIds.h"
#include "Ubra_LCState.h"
#include "LCRunPump.h"
#include "afxmt.h"

class CUbraDevice;

class CUbra_LC : public CLCRunPump {
public:
    // Capability kinds of QueryFlag.
    enum { QUERY_AUX_OPTION = 0, QUERY_AUX_MONITOR = 2, QUERY_RESERVED = 3, QUERY_AUX_PUMP = 4 };

    CUbra_LC() { m_pState = new CUbra_LCState; }
    const GUID* GetCLSID() const override { return &UBRA_CLSID_LC; }
    // The kind's name, the runtime's "LC Pump": the name a channel the user
    // left unnamed goes by. The pump is the one subdevice of an indivisible
    // device (reported otherwise).
    void GetType(CString& text) override;

    // QUERY_AUX_OPTION and QUERY_AUX_PUMP: the pump is an auxiliary pump;
    // QUERY_AUX_MONITOR: that, or the user wants the auxiliary monitor.
    bool QueryFlag(long code) override;
    // The pump keeps running through the close when the user configuration
    // says so: the state's keep-running flag makes the stop send nothing.
    bool OnInstrumentClose() override;
    // An auxiliary pump takes the method's initial flow before the runtime
    // activates the method (unless the runtime's flag says otherwise).
    bool ActivateMethod(CBasePoolMethod* method, bool flag) override;
    // The station's gradient is the only one: the pump keeps no table.
    bool CanLoadGradient() override { return false; }
    bool IsAuxiliaryPumpUsed() override { return IsAuxiliaryPump(); }
    // The runtime's check, then the pump's against its model's limits
    // (UbraCheckSubDeviceMethod): 1 only when both passed.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

    // The device's records of this pump (null without them).
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // The AuxiliaryPump option of the pump's user record (false, reported,
    // without one).
    bool IsAuxiliaryPump();
    CCriticalSection& GetCommandLock() { return m_CommandLock; }
    CUbra_LCState* GetUbraState() const;
    // The pump's operating seconds as its identification at a connection
    // read them, at `nowMs` (the host's clock), each measured against the
    // connection's before; a connection begins its read with
    // BeginOperatingSecondsRead, so that a failed read is no reading.
    void BeginOperatingSecondsRead();
    void NoteOperatingSeconds(long seconds, double nowMs);
    // How operating seconds read at `nowMs` by the device's own connection,
    // ahead of this pump's read, stand against the last reading noted:
    // restarted, kept, or unknown without that reading. Moves nothing.
    long JudgeOperatingSeconds(long seconds, double nowMs);
    // The host's clock of the readings (ms).
    static double OperatingSecondsClockMs();

protected:
    // Restarted when the operating seconds read at this reconnection went
    // back, fell behind or ran ahead of the host's clock since the reference
    // (by more than the reads' rounding), or when the pump shows another
    // state than the run's (CUbra_LCProtocol::CompareRunState: not running
    // where the table asks a flow, a pressure limit other than the
    // method's); kept when the seconds went on with the host's clock and the
    // pump shows the run's state; unknown otherwise (no seconds read at this
    // connection, a read-back that failed). The reference moves to this
    // read.
    long CheckInstrumentRestart() override;

private:
    CUbraDevice* GetUbraDevice() const;

    std::mutex m_SecondsLock;
    InstrumentSeconds m_Reference, m_Latest;

    CCriticalSection m_CommandLock;
};
