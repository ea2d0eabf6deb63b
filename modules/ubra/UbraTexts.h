// The texts of the Ubra pump's state and error codes, as the monitor and the
// station show them (the module's string table, res/texts.rc). Pure lookups
// in the module's resources; any thread inside the module's state.
#pragma once

#include "kvo/win/cstring.h"

// "Idle", "Purge ready", "Run", "Purge run", "Error", "User cal.", "Init",
// "Factory" for 0-4 and 6-8; "Unknown" for 5 and any other code.
CString UbraStateText(long code);
// "No error." for 0, the pump's texts for 1-9, "Unknown error" otherwise.
CString UbraErrorText(long code);
