// The Ulvo instrument's error-log entries in the device log report: how a
// record of the instrument's log becomes the framework's ErrorLogEntry, and
// how the report shows it (the state codes by their texts, the operating
// time alone: the instrument keeps no calendar time). The log reader builds
// the entries on the dialog's thread; pure functions, any thread.
#pragma once

#include "ErrorLogEntry.h"

// The columns of the instrument's log table.
inline constexpr ErrorLogForm kUlvoErrorLogForm = ErrorLogForm::OperatingTime;

// The state text the log table names a state code with.
CString UlvoLogStateText(int state);

// An entry of the instrument's log: its index, state codes, operating time
// (s) and masks, and the description the reader made of it.
ErrorLogEntry MakeUlvoErrorLogEntry(int index, int state, int previousState, int seconds, const CBitMask64& errors,
                                    const CBitMask64& warnings, const CString& text);
