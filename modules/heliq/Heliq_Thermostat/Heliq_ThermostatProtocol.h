// CHeliq_ThermostatProtocol: the Heliq thermostat's commands - status, set
// temperature, tolerance, heating control, panel settings, input/output
// configuration and diagnostics - and the subdevice's road through the
// runtime: the identification refresh, the method read and write, the
// readiness checks and the periodic status poll.
//
// One wrapper per command (HeliqExchange): true when the exchange and the
// answer's check succeed; false, outputs untouched, when the thermostat is
// silent, refuses, or answers with another code or too short. Outputs may be
// null (not wanted). The input/output configuration is gated on the state's
// firmware number (2.21 on); below it a read gives the fixed modes and a
// write sends nothing, both succeeding. Only SetHeating looks at demo mode.
//
// The operations the runtime calls act for the master (`master` set: the
// Heliq device is indivisible); with it clear they answer their success
// value at once. A subdevice that is not enabled answers failure (poll: 1).
//
// The factory makes one for the thermostat and the runtime deletes it; the
// subdevice and the monitor build short-lived ones on the stack. It keeps no
// state. Called on the polling thread (PollStatus), the station's thread and
// window threads; the runtime's send-and-wait serialises their exchanges.
#pragma once

#include "HeliqMethodFields.h"
#include "HeliqWire.h"
#include "InfoItemList.h"
#include "ThermostatSubDevice.h"

class CHeliqDevice;
class CHeliq_ThermostatState;

class CHeliq_ThermostatProtocol : public CThermostatProtocol {
public:
    // What PollStatus answers the runtime.
    enum : long { POLL_NOTHING_STORED = 1, POLL_DONE = 2 };
    // Attempts of a method write.
    static constexpr int kWriteAttempts = 3;

    explicit CHeliq_ThermostatProtocol(CSubDevice* subDevice);
    ~CHeliq_ThermostatProtocol() override;

    // ---- the runtime's subdevice operations --------------------------------------------
    // The identification (six texts, no A-spec) into the device's read-only
    // configuration and the firmware into the state, then the temperature
    // range; the state takes the configuration's critical-error level. A
    // range that cannot be read sets the state to 0 and fails, keeping the
    // identity just read, the user's unit and the range as it was; a failed
    // identification resets the configuration, sets the state to 0 and
    // fails. Demo mode: true, nothing sent.
    bool RefreshIdentification(bool master) override;
    // Sends nothing: true only in demo mode (or for another subdevice of an
    // indivisible device); false without a method.
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    // A reconnection: the identification refresh.
    bool QueryReady(bool master) override { return RefreshIdentification(master); }
    // Set temperature, tolerance, panel settings and I/O configuration into
    // the method; all four are always asked, each fills its fields when it
    // succeeds, and the result is true only when all four did. Heat is not
    // read. Demo mode: true, nothing read.
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    // Up to three attempts, each sending the set temperature, tolerance,
    // panel settings, I/O configuration and (Heat not 0) the heating, all of
    // them even after one failed; the first attempt in which every command
    // succeeded ends with true. Demo mode: only the heating, simulated.
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    // The two readiness checks: true only in demo mode, or for a subdevice
    // that does not speak for the device.
    bool SpareRequest1(int argument) override;
    bool SpareRequest2(int argument) override;
    // The periodic poll: 0x220 into the state, the ready flag by the ready
    // rule, the temperature in kelvin for the runtime, a new error told to
    // the station once, the digital inputs' edges to the device. 1 when the
    // status could not be read (the state keeps the last record), 2 when it
    // was stored, or skipped (not the master, demo mode).
    long PollStatus(bool master, int reserved = 0) override;

    // A reconnected thermostat against the `held` method it was given
    // (CSubDevice::EInstrumentRestart): restarted when it is still starting
    // up, when its device time went back or away from the host's clock
    // since the last reading (a method write's, a reconnection's), or when
    // holding a run's method (the run going or the column settling for it)
    // its control is off although this station last switched the heating
    // on. In a run also when its set temperature or tolerance reads back as
    // another word, or its panel settings (their defined bits) or (from
    // 2.21) I/O configuration as other bytes, than the method's write sent
    // (it came back on its power-on settings); kept when it shows all of
    // them as the run has them (a heating switched off at this station's
    // monitor is the operator's and stays). Outside a run a setting changed
    // at the thermostat's keys while the method waits for its run is the
    // operator's: the device time tells. A control off under an active error
    // is the thermostat's own shutdown, no sign of a restart: told with the
    // error's text. Unknown when the thermostat does not answer. Demo mode:
    // kept.
    long CheckRestart(CBasePoolMethod* held);

    // The ready rule: the temperature within the tolerance of the set
    // temperature (none of them NaN) while the control is on.
    static bool IsReady(const ThermostatStatus& status, double setTemperature, double tolerance);

    // ---- commands ----------------------------------------------------------------------
    bool ReadStatus(ThermostatStatus* status);
    bool ReadSetTemperature(double* celsius);
    bool WriteSetTemperature(double celsius);
    bool ReadTolerance(double* tolerance);
    bool WriteTolerance(double tolerance);
    bool ReadPanelSettings(HELIQ_PANEL* panel);
    bool WritePanelSettings(const HELIQ_PANEL& panel);
    bool ReadIoConfig(HELIQ_IO_CONFIG* io);
    bool WriteIoConfig(const HELIQ_IO_CONFIG& io);
    // 0x223 with one control code (HELIQ_CONTROL_*).
    bool SendControl(BYTE code);
    // The temperature control on or off; what the thermostat took is noted
    // on the subdevice (CHeliq_Thermostat::NoteHeatingSent), which a
    // reconnection's check reads. Demo mode: the simulated status
    // (control on at the method's set temperature, or idle at 20 degrees)
    // goes into the state instead.
    bool SetHeating(bool on);
    // 0x2A8, which the thermostat answers within 680 ms.
    bool ReadDiagnostics(HELIQ_DIAGNOSTICS* diagnostics);
    // The diagnostics' twelve lines of the information report, when they
    // could be read.
    bool AddDiagnostics(InfoItemList& list);
    // 0x012 for the main board (0), the display board (1) and the Ethernet
    // module (2): each board that answers adds its lines (the Ethernet
    // module only its firmware). The result is the main board's.
    bool AddBoardInfo(InfoItemList& list);

    CHeliq_ThermostatState* GetHeliqState() const;

private:
    CHeliqDevice* GetHeliqDevice() const;
    // The method's fields; reported ("pMethod") and null when the method is
    // not a Heliq one.
    static IHeliqMethodFields* Fields(CBasePoolMethod* method);
    bool IsUsable() const;
    // One attempt of the method write; true when every command succeeded.
    // `heatOver` false: the heating is not switched on (the thermostat shut
    // it off under an error).
    bool WriteMethodOnce(const HELIQ_METHOD_FIELDS& fields, bool heatOver = true);
    // The device time read now, judged against the last reading, which it
    // replaces (CHeliq_Thermostat::ExchangeDeviceTime); unknown without
    // either.
    long JudgeDeviceTime();
    // The control is off under the active error of `status` (-1: none);
    // told to the station with the error's text.
    int ShutDownByError(const ThermostatStatus& status);
};
