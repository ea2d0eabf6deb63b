// The choice texts of the Ulvo method's fields: value n of a field shows as
// entry n of its list, on the method pages, in the print, in the change
// audit and in the information report alike, so each list is kept here
// once. Texts come from the module's string table where the list has ids,
// else they are the instrument's own literal labels. Any thread.
#pragma once

#include "kvo/win/cstring.h"

enum class UlvoValueList {
    Lamp,           // "PriLamp", "SecLamp": keep, on, off
    NegativeRange,  // "NegativeRange"
    LampUse,        // "LampUse"
    OnOff,          // "LampsTurnMode"
    OptFilterUse,   // "OptFilterUse"
    Brightness,     // "Brightness": "1 (12.5%)" .. "8 (100%)"
    AbsUnits,       // "AbsUnits"
    AbsPrecision,   // "AbsPrecision"
    FanMode,        // "FanMode"
    ARange,         // "ARange"
    ARatio,         // "ARatio"
    LeakMode,       // "LeakMode"
    KeyLock,        // "KeyLock"
    DInCfg,         // "DIn1Cfg", "DIn2Cfg"
    DOutCfg,        // "DOutCfg"
    BeepBits,       // the bits 0..3 of "BeepMask"
};

// How many entries the list has.
int UlvoValueCount(UlvoValueList list);
// Entry `value` of the list; empty for a value outside it.
CString UlvoValueText(UlvoValueList list, int value);
