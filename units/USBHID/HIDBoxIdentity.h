// The identification both signal-box modules make of their box: the pipe must
// be a USB HID pipe whose (configured and matched) product string is the
// box's, "RILOHID"; the box's serial number and its firmware, the HID version
// number printed "%X.%02X" (0x0102 gives "1.02"), come from what the pipe
// read at open. Called on the polling thread (connection) or a window's.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class IPipe;

CString FormatHIDFirmware(DWORD versionNumber);
// False, outputs untouched, for a missing pipe, a pipe of another kind or
// another product; each output is written only when given.
bool IdentifyHIDBox(IPipe* pipe, CString* serialNumber, CString* firmware);
