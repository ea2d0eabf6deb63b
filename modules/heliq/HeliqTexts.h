// The Heliq thermostat's code tables: which string of the module's table
// tells each state of the status byte, each error code and each warning code
// (bit numbers of the status record's masks), the severity the station gets
// with an error, and the cut a remark gets in the station's state text.
//
// Pure; any thread. The texts themselves are loaded by the caller in the
// module's state (CHeliq_ThermostatState does).
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// Severities of an instrument error: below the critical-error level 5, from
// it on 0.
constexpr long HELIQ_SEVERITY_BELOW_CRITICAL = 5;
constexpr long HELIQ_SEVERITY_CRITICAL = 0;
// The critical-error level until the instrument's configuration gives one.
constexpr LONG HELIQ_DEFAULT_CRIT_ERROR_LEVEL = 32;

// The longest remark the state text takes whole; a longer one keeps its
// first 47 characters and gets "...".
constexpr int HELIQ_REMARK_MAX = 50;

UINT HeliqStateTextId(DWORD status);
// Codes without a text of their own share "Unknown error!" / "Unknown
// warning!".
UINT HeliqErrorTextId(int code);
UINT HeliqWarningTextId(int code);
long HeliqErrorSeverity(int code, LONG critErrorLevel);
CString HeliqCutRemark(const CString& remark);
