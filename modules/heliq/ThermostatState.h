// CThermostatState: the state of a column thermostat - the framework's state
// plus what the runtime reads of a thermostat: the column temperature in
// kelvin with whether it is a measured value, and the run's busy flag that
// the subdevice sets.
//
// Owned by the thermostat subdevice (the factory creates it with it). The
// module's status poll writes the temperature on the runtime's polling
// thread, the subdevice sets the busy flag on the station's thread, the
// station, the runtime and the monitor read them: every access holds the
// state's lock once.
#pragma once

#include "StateBase.h"
#include "ThermostatSubDevice.h"

class CThermostatState : public CState, public IThermostatStateValues {
public:
    CThermostatState();
    ~CThermostatState() override;

    // The temperature, its valid flag and the busy flag of another
    // thermostat state (read under its lock first; nothing of them from a
    // state of another kind), then the framework state's part.
    IState& CopyFrom(const IState& other) override;

    bool IsTemperatureValid() override;
    double GetTemperature() override;
    void SetBusy(bool busy) override;

    void SetTemperature(double kelvin, bool valid);
    bool GetBusy() const;

private:
    struct Values {
        double temperature = 0.0;
        bool valid = false;
        bool busy = false;
    };
    Values m_Values;
};
