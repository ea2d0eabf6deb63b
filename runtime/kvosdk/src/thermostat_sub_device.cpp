#include "ThermostatSubDevice.h"

#include <cmath>

CThermostatProtocol::CThermostatProtocol(CSubDevice* subDevice) : CKindProtocolBase(subDevice) {}
CThermostatProtocol::~CThermostatProtocol() = default;

CThermostatSubDevice::CThermostatSubDevice() = default;
CThermostatSubDevice::~CThermostatSubDevice() = default;

void CThermostatSubDevice::GetType(CString& text) {
    if (!text.LoadString(135)) text = L"Thermostat";
}

bool CThermostatSubDevice::SetTemperature(double celsius) {
    if (!std::isfinite(celsius)) return false;
    m_dSetTemperature.store(celsius);
    NotifyStateChanged();
    return true;
}

bool CThermostatSubDevice::GetColumnTemperature(double* kelvin) const {
    auto* values = dynamic_cast<IThermostatStateValues*>(m_pState);
    if (!values || !values->IsTemperatureValid()) return false;
    if (kelvin) *kelvin = values->GetTemperature();
    return true;
}

bool CThermostatSubDevice::ConfirmReady(bool) { return true; }
bool CThermostatSubDevice::RefreshIdentificationInRun(bool) { return true; }
