// Identifiers of the Ulvo device's texts (device.rc): the serial text when
// the instrument cannot be read and the parts of a channel's description.
// The module's name (2150) is IDS_ULVO_MODEL_NAME of ulvo_print_ids.h.
#pragma once

#define IDS_ULVO_SERIAL_ERROR 2536      // "Error"
#define IDS_ULVO_INFO_DISABLED 3021     // ", Disabled"
#define IDS_ULVO_INFO_FORMAT 3022       // device, serial part, channel part, disabled part
#define IDS_ULVO_INFO_SERIAL 3023       // ", SN %s"
#define IDS_ULVO_INFO_CHANNEL 3025      // ", Channel %i"
