// IPemra_FRCConfigs: what the fraction method's pages and report read of the
// collector's configurations: the FRC subdevice's user record (its name and
// the user's flow unit), its read-only record, and the instrument's serial
// number. The property control and the print's owner answer it from the
// device's configurations; tests answer it from plain records. Called on
// the window thread (pages) and the station's print thread (report); the
// answers are the device's records, valid while the call lasts.
#pragma once

#include "kvo/win/cstring.h"

class CSubDeviceRWConfig;
class CSubDeviceROConfig;

class IPemra_FRCConfigs {
public:
    virtual ~IPemra_FRCConfigs() = default;
    // Null when the device has no user configuration (or no record for the
    // subdevice).
    virtual CSubDeviceRWConfig* GetFRCRWConfig() = 0;
    // Null likewise without a read-only configuration.
    virtual CSubDeviceROConfig* GetFRCROConfig() = 0;
    // Empty without a read-only configuration.
    virtual CString GetSerialNumber() = 0;
    // The device has a user configuration at all.
    virtual bool HasDeviceRWConfig() = 0;
};
