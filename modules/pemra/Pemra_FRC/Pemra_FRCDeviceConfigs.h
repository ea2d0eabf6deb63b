// CPemra_FRCDeviceConfigs: the collector's configurations as the method
// report reads them, answered from the device that the station lends to the
// print for its preparation (the device's user and read-only configurations,
// the record of the print's channel in each). The factory makes one for each
// print it creates, owned by that print. Called on the station's print thread
// while the print prepares, under the device lock the print holds for it; a
// print with no device lent answers as a device without configurations.
#pragma once

#include "Pemra_FRCPageConfigs.h"

class CSDKPrint;
class CPemraRWConfig;
class CPemraROConfig;

class CPemra_FRCDeviceConfigs : public IPemra_FRCConfigs {
public:
    // `print` owns this object and outlives it.
    explicit CPemra_FRCDeviceConfigs(const CSDKPrint& print) : m_Print(print) {}

    CSubDeviceRWConfig* GetFRCRWConfig() override;
    CSubDeviceROConfig* GetFRCROConfig() override;
    CString GetSerialNumber() override;
    bool HasDeviceRWConfig() override;

private:
    CPemraRWConfig* DeviceRWConfig() const;
    CPemraROConfig* DeviceROConfig() const;

    const CSDKPrint& m_Print;
};
