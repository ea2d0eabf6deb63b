// Column thermostats: one temperature set point per thermostat channel.
// The set point is written by the station's and the method's threads and
// read by the protocol on the polling thread, hence an atomic.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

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

// The column temperature a thermostat state keeps for the runtime, and the
// run's busy flag the subdevice sets on it (the framework's thermostat state
// offers this view, so the runtime can read the temperature without knowing
// the module's class).
class KVO_API IThermostatStateValues {
public:
    virtual ~IThermostatStateValues() = default;
    virtual bool IsTemperatureValid() = 0;
    // Kelvin.
    virtual double GetTemperature() = 0;
    virtual void SetBusy(bool busy) = 0;
};

class KVO_API CThermostatSubDevice : public CSubDevice {
public:
    // A thermostat has no data stream: no buffer is asked for.
    bool UsesDataBuffer() const override { return false; }
    CThermostatSubDevice();
    ~CThermostatSubDevice() override;

    long GetKind() const override { return KIND_THERMOSTAT; }
    void GetType(CString& text) override;

    // The set point in degrees Celsius; false (nothing stored) for a value
    // that is not finite.
    virtual bool SetTemperature(double celsius);
    double GetTemperature() const { return m_dSetTemperature.load(); }
    // The column temperature the instrument last reported, in kelvin, when
    // the state offers it (IThermostatStateValues) and it is a measured
    // value; false, `kelvin` untouched, otherwise.
    bool GetColumnTemperature(double* kelvin) const;

    // Hooks of the run: before the run the method is confirmed to the
    // instrument, during it the identification is refreshed. The base
    // answers true.
    virtual bool ConfirmReady(bool flag);
    virtual bool RefreshIdentificationInRun(bool flag);

    // The column as the station records it: two signals, the temperature in
    // degrees Celsius and the ready flag (1 ready, 0 not). Each status read
    // of the poll adds one sample of each (RecordStatus, polling thread); a
    // poll that read nothing adds none, so a lost link leaves a gap, never
    // the last values again. Samples are kept from the station's
    // GetSignalInfo until its next PrepareSignals, the oldest dropped past
    // kMaxSamples; the station takes them on its own thread, hence the lock.
    // Their times are minutes since the signals were opened, not run time:
    // the station watches the column before any run (a column that is ready
    // is what lets a run begin), while the run clock stands at 0.
    enum { SIGNAL_TEMPERATURE = 0, SIGNAL_READY = 1, SIGNAL_COUNT = 2 };
    static constexpr std::size_t kMaxSamples = 1u << 16;
    bool PrepareSignals() override;
    long GetSignalCount() override;
    bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                       bool& scalable, double* coefToBase) override;
    bool GetSignalData(long id, long* count, double* time, double* value) override;
    void RecordStatus();

protected:
    std::atomic<double> m_dSetTemperature{25.0};

private:
    std::mutex m_SignalLock;
    bool m_bSignalsOpen = false;
    DWORD m_dwSignalsOpenTick = 0;
    std::array<std::deque<std::pair<double, double>>, SIGNAL_COUNT> m_Samples;
};
