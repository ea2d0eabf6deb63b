// The serial number a device tells the station: the read-only
// configuration's, or - while the device runs - the instrument's own, read
// afresh into a configuration of its own through the device protocol's read
// of a read-only configuration (Connect), so that the device's configuration
// is not half overwritten by a failed read. Station threads; the read
// session holds the device's exchanges while it lasts.
#pragma once

#include "Device.h"

// `errorText` when the fresh read cannot be made or fails.
CString ReadDeviceSerialNumber(CDevice& device, const CString& errorText);

// A channel's title as the station shows it: `title`, then " (SN serial)"
// when the serial number is known.
CString TitleWithSerialNumber(const CString& title, const CString& serial);
