// The device information and log reports of a Tavra device, with the five
// identity texts their documents start with: the device's name and model,
// serial number and firmware from the read-only configuration, the
// connection from the user configuration, and the driver's name and version.
// The opener (the monitor's commands, `station report`) fills and shows
// them through the device protocol.
#pragma once

#include "DeviceInfoReport.h"
#include "DeviceLogReport.h"

class CTavraDevice;

DeviceInfoReport CreateTavraInfoReport(CTavraDevice* device);
// Its error log names the states with the module's state texts.
DeviceLogReport CreateTavraLogReport(CTavraDevice* device);
