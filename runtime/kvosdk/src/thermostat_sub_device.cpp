#include "ThermostatSubDevice.h"

#include <cmath>

CThermostatProtocol::CThermostatProtocol(CSubDevice* subDevice) : CSubDeviceProtocol(subDevice) {}
CThermostatProtocol::~CThermostatProtocol() = default;

bool CThermostatProtocol::RefreshIdentification(bool) { return true; }
bool CThermostatProtocol::PrepareRun(bool, CBasePoolMethod* method) { return method != nullptr; }
bool CThermostatProtocol::QueryReady(bool) { return true; }
bool CThermostatProtocol::ReadMethodFromInstrument(bool, CBasePoolMethod*) { return true; }
bool CThermostatProtocol::WriteMethodToInstrument(bool, CBasePoolMethod*) { return true; }
bool CThermostatProtocol::SpareRequest1(int) { return true; }
bool CThermostatProtocol::SpareRequest2(int) { return true; }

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

bool CThermostatSubDevice::ConfirmReady(bool) { return true; }
bool CThermostatSubDevice::RefreshIdentificationInRun(bool) { return true; }
