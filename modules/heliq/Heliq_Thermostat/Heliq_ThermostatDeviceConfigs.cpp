/*
 * Looks the configurations up through the print at each call and keeps nothing but the reference
 * to it, so no pointer is left over from an earlier lookup. A user configuration of another class
 * counts as missing.
 */
#include "Heliq_ThermostatDeviceConfigs.h"

#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "SDKPrint.h"

CHeliqRWConfig* CHeliq_ThermostatDeviceConfigs::DeviceRWConfig() const {
    return dynamic_cast<CHeliqRWConfig*>(m_Print.GetRWConfig());
}

CSubDeviceRWConfig* CHeliq_ThermostatDeviceConfigs::GetThermostatRWConfig() {
    CHeliqRWConfig* config = DeviceRWConfig();
    const int channel = m_Print.m_nSubDeviceIndex;
    // With two records, channels 0 and 1 pass and channel 2 gives null.
    if (!config || channel < 0 || static_cast<std::size_t>(channel) >= config->m_Heliq_ThermostatConfig.size())
        return nullptr;
    return &config->m_Heliq_ThermostatConfig[static_cast<std::size_t>(channel)];
}

bool CHeliq_ThermostatDeviceConfigs::HasDeviceRWConfig() { return DeviceRWConfig() != nullptr; }

CROConfig* CHeliq_ThermostatDeviceConfigs::GetROConfig() { return m_Print.GetROConfig(); }

CString CHeliq_ThermostatDeviceConfigs::GetSerialNumber() {
    const auto* config = dynamic_cast<const CHeliqROConfig*>(m_Print.GetROConfig());
    return config ? config->GetSerialNumber() : CString();
}
