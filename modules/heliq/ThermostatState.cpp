/*
 * Keeps temperature, valid flag and busy flag together in one struct under the state's lock, so a
 * copy moves them as a set, before the framework's part follows.
 */
#include "ThermostatState.h"

CThermostatState::CThermostatState() = default;

CThermostatState::~CThermostatState() = default;

IState& CThermostatState::CopyFrom(const IState& other) {
    if (const auto* thermostat = dynamic_cast<const CThermostatState*>(&other); thermostat && thermostat != this) {
        // The other's values under its lock only, then ours under ours: two
        // states copied into each other at once cannot deadlock.
        Values values;
        {
            CSingleLock lock(&thermostat->m_Lock, TRUE);
            values = thermostat->m_Values;
        }
        CSingleLock lock(&m_Lock, TRUE);
        m_Values = values;
    }
    // Reached for a state of another kind and for a self-copy too.
    return CState::CopyFrom(other);
}

bool CThermostatState::IsTemperatureValid() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Values.valid;
}

// Returns the stored number even when it is not valid; callers check IsTemperatureValid.
double CThermostatState::GetTemperature() {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Values.temperature;
}

void CThermostatState::SetBusy(bool busy) {
    CSingleLock lock(&m_Lock, TRUE);
    m_Values.busy = busy;
}

bool CThermostatState::GetBusy() const {
    CSingleLock lock(&m_Lock, TRUE);
    return m_Values.busy;
}

// Value and flag change under one lock, so a copy cannot pair a new temperature with an old flag.
void CThermostatState::SetTemperature(double kelvin, bool valid) {
    CSingleLock lock(&m_Lock, TRUE);
    m_Values.temperature = kelvin;
    m_Values.valid = valid;
}
