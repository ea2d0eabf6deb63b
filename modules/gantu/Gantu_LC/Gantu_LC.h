// CGantu_LC: one solvent channel (A to D) of the Gantu pump as the runtime
// runs it - the runtime's pump subdevice (set flow, gradient runner) under
// the Gantu channel's class identifier, with the channel's state
// (CGantu_LCState). The device makes one per user record through the
// factory; the channel's protocol is the factory's CGantu_LCProtocol. The
// first channel is the master: it carries the pump's communication and its
// method check; the others hold their set flow.
//
// On top of the runtime it checks methods against the pump's limits, marks
// the run in the state (the pump layer's busy flag), keeps the pump running
// through a close when the user asked for it, and runs the auxiliary pump
// at the method's initial flow.
//
// Owned by its device; the runtime's threads (poll, gradient runner) and
// the station's thread call it as they call any pump subdevice. It reads the
// device's configurations under the device lock and keeps no data of its
// own.
#pragma once

#include "GantuClassIds.h"
#include "Gantu_LCState.h"
#include "LCRunPump.h"

class CGantuDevice;
class CUserUnits;
struct GantuLCCheckInput;

class CGantu_LC : public CLCRunPump {
public:
    // Capability kinds of QueryFlag.
    enum { QUERY_MASTER = 0, QUERY_AUX_MONITOR = 2, QUERY_RESERVED = 3, QUERY_AUX_PUMP = 4 };

    CGantu_LC() { m_pState = new CGantu_LCState; }
    const GUID* GetCLSID() const override { return &GANTU_CLSID_LC; }

    // Master: QUERY_MASTER; the master with the auxiliary pump or its
    // monitor: QUERY_AUX_MONITOR; QUERY_AUX_PUMP: the auxiliary pump is used.
    bool QueryFlag(long code) override;

    // The post-run hold needs nothing of the pump; run preparation forgets
    // the last flow and pressure (CLCRunPump), except in demo mode, whose
    // simulated readings are never from before the run.
    bool Start(long code) override;
    // The pump keeps running through the close when the user configuration
    // says so: the state's close flag makes the protocol skip the stop.
    bool OnInstrumentClose() override;
    // The auxiliary pump takes the method's initial flow before the runtime
    // applies the method.
    bool ActivateMethod(CBasePoolMethod* method, bool flag) override;
    // The station's gradient is the only one: the pump has no table of its
    // own to load.
    bool CanLoadGradient() override { return false; }
    bool IsAuxiliaryPumpUsed() override;
    // The runtime's check, then the pump's (GantuCheckLCMethod): 1 only when
    // no message was added.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

protected:
    // Whether the pump restarted since the connection before
    // (CSubDevice::EInstrumentRestart), judged by the master: restarted when
    // its device time went back, fell behind or ran ahead of the host's
    // clock (CGantuDevice::JudgeDeviceTime), when in a run whose table asks
    // a flow its status shows it not running, or when a setting of the held
    // method reads back otherwise (CGantu_LCProtocol::CompareMethodSettings);
    // kept when the device time went on and the pump shows the run's state
    // and the method's settings (what the monitor did meanwhile - a stop, a
    // purge - is the operator's and stays); unknown when the device time is
    // missing, or the status or a setting could not be read. The other
    // channels take the master's verdict on this connection. Demo mode:
    // kept.
    long CheckInstrumentRestart() override;

private:
    CGantuDevice* GetGantuDevice() const;
    CGantu_LCState* GetGantuState() const;
    // The configurations' part of the check's input, read under the device
    // lock; false (reported) without the read-only configuration.
    bool ReadCheckConfig(GantuLCCheckInput& in, CUserUnits& units);
};
