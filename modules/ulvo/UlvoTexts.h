// The texts of the Ulvo instrument's state codes, error numbers and warning
// numbers, and the state-code predicates that the poll, the state object,
// the monitor and the reports share. Texts come from the module's string
// table (res/texts.rc); everything else is pure. Any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// Instrument state codes of the status record.
enum : int {
    ULVO_STATE_STARTING = 1,
    ULVO_STATE_IDLE = 2,
    ULVO_STATE_LAMPS_UPDATING = 3,
    ULVO_STATE_PREHEATING = 4,
    ULVO_STATE_READY = 8,
};

// The string ids; numbers without a text of their own (negative ones too)
// give the catch-all text's id.
UINT GetUlvoStateTextId(int state);
UINT GetUlvoErrorTextId(int error);
UINT GetUlvoWarningTextId(int warning);

// A text of the module's own string table (not the current resource
// context's).
CString LoadUlvoString(UINT id);

// The texts; `fromModule` true reads the module's string table, false goes
// through the current resource context. Either way the text is the same.
CString FormatStateText(int state, bool fromModule = true);
CString FormatErrorText(int error, bool fromModule = true);
CString FormatWarningText(int warning, bool fromModule = true);

bool IsStateReady(int state);         // 8
bool IsStateLampsOff(int state);      // below 3
bool IsStateNotOperating(int state);  // 1, 2, 4 (also lamp state codes)
bool IsStateStartingUp(int state);    // 1
bool IsZeroOrOne(int value);
