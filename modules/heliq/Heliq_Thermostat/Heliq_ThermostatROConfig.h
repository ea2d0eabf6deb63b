// The thermostat's record in the device's read-only configuration: the
// runtime's subdevice part under the Heliq class name. Held by value in
// CHeliqROConfig (one); station and window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CHeliq_ThermostatROConfig : public CKindSubDeviceROConfig<CHeliq_ThermostatROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Heliq_ThermostatROConfig";
    static constexpr LPCTSTR kSource = L"Heliq_Thermostat\\CHeliq_ThermostatROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CHeliq_ThermostatROConfig *>(& a)";
    static constexpr int kAssignLine = 1;
    static constexpr int kCompareLine = 2;
    using CKindSubDeviceROConfig<CHeliq_ThermostatROConfig>::operator=;
};
