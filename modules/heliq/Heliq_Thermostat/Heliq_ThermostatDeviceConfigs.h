// CHeliq_ThermostatDeviceConfigs: the thermostat's configurations as the
// method report reads them, answered from the device the station lends to the
// print for its preparation (the device's user and read-only configurations,
// the record of the print's channel in the user one). The factory makes one
// for each print it creates, owned by that print. Called on the station's
// print thread while the print prepares, under the device lock the print
// holds for it; a print with no device lent answers as a device without
// configurations.
#pragma once

#include "Heliq_ThermostatPrint.h"

class CSDKPrint;
class CHeliqRWConfig;

class CHeliq_ThermostatDeviceConfigs : public IHeliqPrintConfigs {
public:
    // `print` owns this object and outlives it.
    explicit CHeliq_ThermostatDeviceConfigs(const CSDKPrint& print) : m_Print(print) {}

    CSubDeviceRWConfig* GetThermostatRWConfig() override;
    bool HasDeviceRWConfig() override;
    CROConfig* GetROConfig() override;
    CString GetSerialNumber() override;

private:
    CHeliqRWConfig* DeviceRWConfig() const;

    const CSDKPrint& m_Print;
};
