// The audit of an edited thermostat method: when the station takes the
// method from the property control and it differs from the one handed in,
// every changed field becomes one line, old value before new, in a fixed
// order (temperature, tolerance, heating, leakage, key lock, brightness,
// panel unit, each beeper flag, log level, inputs, output). Temperatures are
// told in the user's unit, the tolerance as a difference.
//
// Pure, so that it runs without a window: the property control asserts
// that it has the subdevice's user and the device's read-only configuration,
// then hands each line to the device's message channel. Window thread.
#pragma once

#include <vector>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CHeliq_ThermostatMethod;
class CROConfig;
class CSubDeviceRWConfig;

struct HeliqMethodChange {
    UINT id;       // the line's string
    CString text;  // the finished line
};

// The lines for the fields of `to` that differ from `from`. Temperatures
// differ when they are 1e-6 or more apart. A setting outside its list is
// named by its number.
std::vector<HeliqMethodChange> HeliqThermostatMethodChanges(const CHeliq_ThermostatMethod& from,
                                                            const CHeliq_ThermostatMethod& to, long userUnit);

// The property control's audit: the lines in the unit of the subdevice's
// user configuration; none when that configuration ("pSC") or the device's
// read-only configuration ("pRO") is missing (reported).
std::vector<HeliqMethodChange> HeliqAuditThermostatMethod(const CHeliq_ThermostatMethod& from,
                                                          const CHeliq_ThermostatMethod& to,
                                                          const CSubDeviceRWConfig* userConfig,
                                                          const CROConfig* roConfig);
