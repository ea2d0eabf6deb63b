// Identifiers of the Qor device's texts (device.rc).
#pragma once

#define IDS_QOR_MODEL_NAME 2150          // the device's name without a read-only configuration
#define IDS_QOR_SERIAL_ERROR 2536        // the serial text when none is known
#define IDS_QOR_INFO_FORMAT 3010         // name, serial part, channel part
#define IDS_QOR_INFO_SERIAL 3011
#define IDS_QOR_INFO_CHANNEL 3013
