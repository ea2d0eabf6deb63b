// Column thermostats: one temperature set point per thermostat channel.
// The set point is written by the station's and the method's threads and
// read by the protocol on the polling thread, hence an atomic.
#pragma once

#include <atomic>

#include "KindProtocol.h"
#include "SubDevice.h"

// The thermostat view of a subdevice protocol (no operations of its own).
class KVO_API IThermostatProtocol {
public:
    virtual ~IThermostatProtocol() = default;
};

// The base of the thermostat protocols: every operation answers true
// without I/O until a module overrides it.
class KVO_API CThermostatProtocol : public CKindProtocolBase, public IThermostatProtocol {
public:
    explicit CThermostatProtocol(CSubDevice* subDevice);
    ~CThermostatProtocol() override;
};

class KVO_API CThermostatSubDevice : public CSubDevice {
public:
    CThermostatSubDevice();
    ~CThermostatSubDevice() override;

    long GetKind() const override { return KIND_THERMOSTAT; }
    void GetType(CString& text) override;

    // The set point in degrees Celsius; false (nothing stored) for a value
    // that is not finite.
    virtual bool SetTemperature(double celsius);
    double GetTemperature() const { return m_dSetTemperature.load(); }

    // Hooks of the run: before the run the method is confirmed to the
    // instrument, during it the identification is refreshed. The base
    // answers true.
    virtual bool ConfirmReady(bool flag);
    virtual bool RefreshIdentificationInRun(bool flag);

protected:
    std::atomic<double> m_dSetTemperature{25.0};
};
