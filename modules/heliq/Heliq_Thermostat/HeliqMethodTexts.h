// The names of the thermostat method's settings, one list each, in value
// order: what the pages offer in their lists, the change audit writes and
// the print shows. The module's string table holds the names; brightness
// steps and the panel's units are fixed texts. Pure; any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum class HeliqSetting {
    Heat,           // Keep State, Turn On, Turn Off
    LeakMode,       // Off, As warning, As error
    KeyLock,        // Locked, Allow HEAT, TEMP, FUNC, Unlocked
    BeepBit,        // the beeper's flags by bit: Keyboard, Errors, Warnings, Operations
    LogLevel,       // Normal, Detail
    AnalogInput,    // Off, Temp. Control
    DigitalInput,   // Off, Safety Stop, Heat (Cool)
    DigitalOutput,  // Off (open), Remote (On/Off), Error, Heat (Cool), DIn1, DIn2
    Brightness,     // "1 (12.5%)" to "8 (100%)"
    DisplayUnit,    // the panel's unit
};

// How many values the setting has.
int HeliqSettingCount(HeliqSetting setting);
// The name of `value`; empty for a value outside the list.
CString HeliqSettingText(HeliqSetting setting, long value);
// The same, but a value outside the list (a damaged or foreign method) is
// named by its number, so that no line names a setting the method lacks.
CString HeliqSettingName(HeliqSetting setting, long value);
// Replaces the entries of a drop-down list with the setting's names.
void FillHeliqSettingCombo(HWND combo, HeliqSetting setting);
