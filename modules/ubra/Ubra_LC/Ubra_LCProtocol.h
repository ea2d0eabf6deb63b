// CUbra_LCProtocol: the Ubra pump subdevice's commands - status code, pump
// state, pressure, actual flow, flow set point and pressure limit - and the
// pump's run on the runtime's pump protocol: the connection's
// identification, the status poll, applying flow (with the monitor's
// purge), start, stop, and the method's pressure limit and flow to and from
// the pump.
//
// One wrapper per command (UbraReadCommand / UbraWriteCommand, 200 ms):
// false when the pump is silent, refuses or answers anything but its echo
// and a whole number; outputs are then left alone. The model index and the
// fine-flow flag of the device's read-only configuration choose the
// commands (FA/FS or FB/FF) and scales at each call.
//
// The poll reads one value per call, cycling status, flow, status,
// pressure: a status every second poll, flow and pressure every fourth.
// Applying flow and writing a method hold the pump's command lock
// (CUbra_LC) across their exchanges. Demo mode sends nothing: the device's
// simulated pump takes the flow and the poll reports it.
//
// The runtime makes one for the pump subdevice and deletes it; the monitor
// builds short-lived ones on the stack. It keeps no state of its own.
// Called on the polling thread, the gradient runner, the station's thread
// and window threads; the runtime has them take turns on this object and
// serialises the device's exchanges.
#pragma once

#include "LCSubDevice.h"

class CLCSpecificMethod;
class CUbraDevice;
class CUbra_LC;
class IUbraMethodFields;
class CUbra_LCState;

class CUbra_LCProtocol : public CLCProtocol {
public:
    explicit CUbra_LCProtocol(CSubDevice* subDevice);
    ~CUbra_LCProtocol() override;

    // ---- commands ------------------------------------------------------------------
    // "#SCr\n" decoded (UbraDecodeStatus).
    bool ReadStatusCode(long* state, long* error, BYTE* input1);
    bool ReadPumpState(long* code);
    // "#STw" with the code modulo 9.
    bool WritePumpState(long code);
    bool ReadPressure(double* mpa);
    bool ReadActualFlow(double* mlMin);
    bool ReadFlowSetPoint(double* mlMin);
    bool WriteFlowSetPoint(double mlMin);
    bool ReadPressureLimit(double* mpa);
    bool WritePressureLimit(double mpa);

    // ---- the runtime's subdevice operations -------------------------------------------
    // The pump's identification, counters and fine-flow probe into the
    // device's read-only configuration. A pump that does not identify
    // leaves the configuration at its defaults, the state at 0, and fails;
    // a model word with a number the table does not know is told to the
    // station ("Invalid model") and sets the state to 0. Demo mode: true.
    bool RefreshIdentification(bool master) override;
    // One phase of the status poll; 1 when its read failed (nothing stored),
    // 2 otherwise. Not the master: 2 without I/O. Demo mode: the simulated
    // pump's state and flow, and a pressure of 0.1 MPa per ml/min.
    long PollStatus(bool master, int reserved = 0) override;
    // The runtime's two further checks, which the pump has no command for:
    // false when the pump is not active, true for a subdevice that does not
    // speak for the device and in demo mode; otherwise an empty request
    // waits out its 500 ms and the answer is false.
    bool SpareRequest1(int argument) override;
    bool SpareRequest2(int argument) override;

    // ---- the runtime's pump operations ------------------------------------------------
    // Nothing is sent; false without a method.
    bool AcceptMethod(bool master, CBasePoolMethod* method, CBasePoolMethod* aMethod) override;
    // Kind 2 stops the pump: the set point goes to 0 and is applied, which
    // leaves the pump idle. Other kinds, and a close that keeps the pump
    // running, send nothing.
    bool StopFlow(bool master, long kind) override;
    // The set point to the pump. A pending purge request then takes the
    // pump through idle and purge ready to purge run; otherwise the pump
    // runs (state 2), at a set point of 0 too. Demo mode: the simulated pump
    // takes the flow, and runs for a flow above 0, else is idle.
    bool ApplyFlowAndComposition(bool master) override;
    bool StartFlow(bool master) override;
    // The pump's flow set point and pressure limit into the method: an
    // auxiliary pump's initial flow and high limit (low 0), else the
    // method's pressure limits 0 to the limit in MPa. `read` false: true.
    bool ReadMethodFromPump(bool master, CBasePoolMethod* method, long reserved, bool read) override;
    // Stops the pump and writes the pressure limit: the auxiliary pump's
    // high limit, else the method's maximum pressure. During a run (a pump
    // given its method again after a restart, or retried while it refuses
    // the limit) the limit alone goes: a running pump is never stopped for
    // it. `write` false: true.
    bool WriteMethodToPump(bool master, CBasePoolMethod* method, long reserved, bool write) override;

    // What a reconnected pump shows of the run's state: its status
    // ("#SCr") and pressure limit ("#PSr") against the held `method`.
    // Differs when, in a run whose table asks a flow, the pump is not
    // running, or when its limit is not the word the method's write sends;
    // unread when a read failed or the method is none of the pump's.
    enum ERunState { RUN_STATE_SAME, RUN_STATE_DIFFERS, RUN_STATE_UNREAD };
    ERunState CompareRunState(CBasePoolMethod* method);

    CUbra_LCState* GetUbraState() const;

private:
    CUbra_LC* GetPump() const;
    CUbraDevice* GetUbraDevice() const;
    // Enabled; the subdevice's activity test of this module.
    bool IsPumpActive() const;
    void ReadModel(long* model, bool* fine) const;
    long PollStep(CUbra_LCState& state);
    // The method's pump-specific part and auxiliary-pump fields; false
    // (reported) when the method is missing or is no Ubra pump method.
    bool MethodParts(CBasePoolMethod* method, CLCSpecificMethod** specific, IUbraMethodFields** fields) const;
    // The pressure limit the method's write sends (MPa); false as MethodParts.
    bool MethodLimit(CBasePoolMethod* method, double* limit);
    // The demo pump's state after a set point was applied: 2 for a flow
    // above 0, else 0.
    static long StateForFlow(double flow);
    // ApplyFlowAndComposition; `stopping` (the stop of kind 2) leaves the
    // real pump idle instead of running.
    bool Apply(bool master, bool stopping);
};
