// The Gantu pump's error log in the device log report: the columns of its
// table (the pump keeps its operating time only, no calendar time; its state
// bytes show as numbers) and the description of an entry, the record's
// extra word. The log reader uses them on the dialog's thread; pure, any
// thread.
#pragma once

#include "BitMask64.h"
#include "ErrorLogEntry.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

inline constexpr ErrorLogForm kGantuErrorLogForm = ErrorLogForm::OperatingTime;

// "0x%08X" of the record's extra word; the error codes have their own
// column.
CString GantuErrorLogDescription(DWORD extra, const CBitMask64& errors);
