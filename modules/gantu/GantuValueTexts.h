// The names of the Gantu pump's setting values: the pump (auxiliary) mode,
// pressure compensation, pressure unit, solvent-limit and leakage use, remote
// key lock, display brightness, log level, the four I/O modes, the beep flags,
// the gradient cycles and the gradient valves' indexes. One list per setting,
// which the information report, the method pages, print and audit read, so
// that a value is named alike wherever it shows.
//
// Pure; any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum class GantuValueList {
    PumpMode,
    Compensation,
    PressureUnit,
    Use,  // solvent-limit use and leakage use
    KeyLock,
    Brightness,
    LogLevel,
    AnalogInputMode,
    DigitalInputMode,
    DigitalOutputMode,
    OffOn,
    GradientCycles,
    ValveIndex,  // "0 (A)" to "5 (F)"
};

// The name of `value` in `list`; a value the list does not hold (a newer
// firmware's) shows as its number, so that it is never passed off as
// another.
CString GantuValueText(GantuValueList list, int value);
// How many values `list` names (0 to count - 1).
int GantuValueCount(GantuValueList list);

// The names of the beep flags set in `flags` (bit 0 "Keyboard" to bit 3
// "Operations"), joined by `separator`; empty when none is set.
CString GantuBeepFlagsText(int flags, LPCTSTR separator);
