// The thermostat method's check against the instrument's limits: the set
// temperature within the range the instrument reported, the equilibration
// tolerance within 0.5 to 2.0 degrees, both told in the user's temperature
// unit. Both checks run and each failure appends its message, so the user
// sees every problem at once.
//
// Pure: the thermostat subdevice's CheckMethod runs the runtime's base check
// first, gathers the read-only configuration's limits and the user's unit
// under the device's lock and calls this on the caller's thread (station or
// window).
#pragma once

#include "HeliqMethodLimits.h"
#include "MethodCheck.h"

class CHeliq_ThermostatMethod;
class CMethod;
class CROConfig;
class CSubDeviceRWConfig;

// The tolerance's bounds, degrees (a difference).
constexpr double kHeliqMinTolerance = 0.5;
constexpr double kHeliqMaxTolerance = 2.0;

// Appends the messages of the failed checks to `check`; its result is then 0.
void HeliqCheckThermostatMethod(const CHeliq_ThermostatMethod& method, const HeliqMethodLimits& limits,
                                long userUnit, CMethodCheck& check);

// The thermostat's own part of the subdevice's method check, after the
// runtime's base check passed: the method must be a Heliq method ("p"), and
// the subdevice's user configuration ("pSC") and the device's read-only
// configuration with its limits ("pRO") must be there; what is missing is
// reported and fails the method (0, nothing appended). Otherwise 1 when the
// method passes, else 0 with the messages appended to `errors`.
long HeliqCheckThermostatMethodOf(const CMethod* method, const CSubDeviceRWConfig* userConfig,
                                  const CROConfig* roConfig, CString& errors);
