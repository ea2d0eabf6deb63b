// The Gantu pump's error log in the device log report: the columns of its
// table (the pump keeps its operating time only, no calendar time), the
// texts of its state bytes and the description of an entry, the record's
// extra word. The log reader and the report use them on the dialog's
// thread; the texts come from the module's table, so the caller runs in the
// module's state.
#pragma once

#include "BitMask64.h"
#include "ErrorLogEntry.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

inline constexpr ErrorLogForm kGantuErrorLogForm = ErrorLogForm::OperatingTime;

// A state byte of a log record: the pump's status flags at the event (the
// program state is not logged, so a program never shows), as the monitor
// names them.
CString GantuLogStateText(int state);

// "0x%08X" of the record's extra word; the error codes have their own
// column.
CString GantuErrorLogDescription(DWORD extra, const CBitMask64& errors);
