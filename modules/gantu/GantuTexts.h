// The Gantu pump's code tables: which string of the module's table tells
// each error code (bit numbers of the status record's error mask, with the
// renumbering of firmware before 1.87), each warning code and each pump
// state, and the severity the station gets with an error.
//
// Pure; any thread. The texts themselves are loaded by the caller in the
// module's state (CGantu_LCState does).
#pragma once

#include "PumpStatus.h"
#include "kvo/win/types.h"

// Severities of an instrument error: the codes 0 to 23 are reported with 5,
// the higher ones with 0.
constexpr int GANTU_SEVERITY_LOW_CODES = 5;
constexpr int GANTU_SEVERITY_HIGH_CODES = 0;

// The string id of an error code as the pump with `firmware` numbers it;
// codes without a text of their own share "Unknown error!".
UINT GantuErrorTextId(int code, LONG firmware);
// Warnings are numbered alike by every firmware.
UINT GantuWarningTextId(int code);
int GantuErrorSeverity(int code);
// The pump's state text id from the record's flags and program state, the
// first that holds of: purging, program running, program mode, running,
// valves closed, ready, not ready.
UINT GantuPumpStateTextId(const PumpStatus& status);
