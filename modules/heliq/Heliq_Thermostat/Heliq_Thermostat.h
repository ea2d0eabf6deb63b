// CHeliq_Thermostat: the Heliq column thermostat as a subdevice of the
// runtime's thermostat kind - the only subdevice of the indivisible Heliq
// device. Small because the runtime runs it: what it adds is the run's busy
// flag on its state, the temperature marked unknown while a run is being
// prepared, the control switched off when the instrument closes (unless the
// user keeps it running), its records in the device's configurations, and
// the two thermostat hooks of the run.
//
// It never reads the instrument itself: every exchange is a stack protocol
// (CHeliq_ThermostatProtocol) over the device's pipe. The method check is the
// method's own (Heliq_ThermostatMethodCheck.h); this class only runs it.
//
// Made by the factory for the thermostat's class identifier, owned by the
// device. Station threads call it; the runtime's threads call the hooks.
#pragma once

#include <atomic>
#include <limits>
#include <mutex>

#include "ThermostatSubDevice.h"

class CHeliq_ThermostatState;
class CHeliq_ThermostatRWConfig;
class CHeliq_ThermostatROConfig;

class CHeliq_Thermostat : public CThermostatSubDevice {
public:
    // The temperature for the runtime while a run is prepared: no measured
    // value until the next poll.
    static constexpr double kUnknownTemperature = std::numeric_limits<double>::max();

    CHeliq_Thermostat();
    ~CHeliq_Thermostat() override;

    const GUID* GetCLSID() const override;
    // The runtime's name of the kind (228), for the master of an indivisible
    // device only (reported otherwise).
    void GetType(CString& text) override;
    // 10008 (the run is prepared): the temperature is no longer a measured
    // value; then the runtime's run control.
    bool Start(long code) override;
    // The control switched off unless the user configuration keeps the
    // thermostat running; then the runtime's close. False without a user
    // configuration (reported).
    bool OnInstrumentClose() override;
    // A run sets the state's busy flag, its end, stop, abort or cancel
    // clears it.
    void OnRunStart() override;
    void OnRunEnd() override;
    void OnRunStop() override;
    void OnRunAbort() override;
    void OnRunCancel() override;

    // The runtime's check, then, when it passed, the thermostat's: the set
    // temperature within the instrument's range and the tolerance, in the
    // user's unit, each failure appended to `methodErrors`.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

    // The thermostat's records in the device's configurations, by channel.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;

    // Before the run, while the thermostat is ready and no run is busy, the
    // method is confirmed (a stack protocol's PrepareRun); otherwise true.
    bool ConfirmReady(bool flag) override;
    // During a run the identification is refreshed; otherwise true.
    bool RefreshIdentificationInRun(bool flag) override;

    CHeliq_ThermostatState* GetHeliqState() const;

    // The heating this station last switched the thermostat to (the
    // method's write, the monitor, the close), with the thermostat's
    // acknowledgement; HEATING_NONE before the first.
    enum EHeatingSent : int { HEATING_NONE = -1, HEATING_OFF = 0, HEATING_ON = 1 };
    void NoteHeatingSent(EHeatingSent heating) { m_nHeatingSent.store(heating); }
    EHeatingSent GetHeatingSent() const { return m_nHeatingSent.load(); }
    // The thermostat's device time (its diagnostics' count of its powered
    // seconds) with the host's clock in ms: `now` replaces the last reading,
    // which is handed back (seconds -1: none yet).
    InstrumentSeconds ExchangeDeviceTime(const InstrumentSeconds& now);

protected:
    // The thermostat's status and settings against the held method
    // (CHeliq_ThermostatProtocol::CheckRestart).
    long CheckInstrumentRestart() override;

private:
    void SetBusy(bool busy);

    std::atomic<EHeatingSent> m_nHeatingSent{HEATING_NONE};
    std::mutex m_DeviceTimeLock;
    InstrumentSeconds m_DeviceTime;
};
