// The texts of the values a Tavra method holds as indexes (lamp actions,
// speed modes, math functions, display settings, ...): the words the
// method report prints for them, from the module's string table or fixed.
#pragma once

#include "kvo/win/cstring.h"

enum class TavraValueList {
    LampAction,        // 0 keep, 1 on, 2 off
    SpeedMode,         // 0 SLOW, 1 MIDD, 2 FAST
    MathFunction1,     // 0..7
    MathFunction2,     // 0..5
    LeakageUse,        // 0 off, 1 as warning, 2 as error
    KeyLock,           // 0 locked, 1 allow autozero, 2 unlocked
    NegativeRange,     // 0..2
    OffOn,             // 0 off, 1 on
    LampSelection,     // 0 D2, 1 W, 2 both
    AbsorbanceUnit,    // 0 AU, 1 mAU, 2 mAU zero supp.
    FanMode,           // 0 off, 1 voltage, 2 speed, 3 temperature
    SoundBit,          // bit 0..3
    InputMode,         // 0..3
    OutputMode,        // 0..9
    Channel,           // 0..7 A..H, 8 M1, 9 M2
    DisplaySelection,  // the channels, 10 spectrum ABS, 11 spectrum INT
    Brightness,        // 0..7 (the setting minus 1)
    Precision,         // 0..2
    Ratio,             // 0..5 V/AU, 6 none
};

// The text of `index` in `list`; false, with `text` empty, for an index
// outside the list (a value no page offers).
bool GetTavraValueText(TavraValueList list, int index, CString& text);
// The text, or the index as a number for one outside the list, so that a
// report shows what the method holds rather than nothing.
CString TavraValueText(TavraValueList list, int index);
