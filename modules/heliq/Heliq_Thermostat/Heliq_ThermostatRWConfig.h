// The thermostat's record in the device's user configuration: the runtime's
// subdevice part under the Heliq class name, named "Heliq" by default; its
// kind text is the runtime's thermostat text. Held by value in
// CHeliqRWConfig (one); station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"
#include "heliq_config.h"

class CHeliq_ThermostatRWConfig : public CKindSubDeviceRWConfig<CHeliq_ThermostatRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Heliq_ThermostatRWConfig";
    static constexpr LPCTSTR kSource = L"Heliq_Thermostat\\CHeliq_ThermostatRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CHeliq_ThermostatRWConfig *>(& a)";
    // The runtime's text of a thermostat.
    static constexpr UINT kKindText = 8349;
    using CKindSubDeviceRWConfig<CHeliq_ThermostatRWConfig>::operator=;
    using CKindSubDeviceRWConfig<CHeliq_ThermostatRWConfig>::SetDefault;

    CHeliq_ThermostatRWConfig() { CHeliq_ThermostatRWConfig::SetDefault(); }
    // The runtime's defaults, named after the model.
    void SetDefault() override {
        CKindSubDeviceRWConfig<CHeliq_ThermostatRWConfig>::SetDefault();
        m_strName.LoadString(IDS_HELIQ_MODEL_NAME);
    }
};
