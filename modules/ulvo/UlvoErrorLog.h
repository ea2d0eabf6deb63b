// The Ulvo instrument's error-log entries in the device log report: how a
// record of the instrument's log becomes the framework's ErrorLogEntry, and
// the entry's row in the report (ID, state and previous state by their
// texts, operating time in hours, the error and warning numbers, the
// description). The log reader builds the entries on the dialog's thread;
// pure functions, any thread.
#pragma once

#include "ErrorLogEntry.h"

// An entry of the instrument's log: its index, state codes, operating time
// (s) and masks, and the description the reader made of it.
ErrorLogEntry MakeUlvoErrorLogEntry(int index, int state, int previousState, int seconds, const CBitMask64& errors,
                                    const CBitMask64& warnings, const CString& text);

// "5\tab Ready\tab Autozero...\tab 1.500\tab 2\tab ---\tab text\par" and a
// line feed; the texts are escaped so that they show literally.
CString UlvoErrorLogRow(const ErrorLogEntry& entry);
