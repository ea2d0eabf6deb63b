// The Pemra collector's error log in the device log report: which columns
// its table has (the collector keeps its operating time only, no calendar
// time) and how a state code is named there. The log report and the log
// reader use them on the dialog's thread; pure, any thread.
#pragma once

#include "ErrorLogEntry.h"

inline constexpr ErrorLogForm kPemraErrorLogForm = ErrorLogForm::OperatingTime;

// The operating-state text of the status record's state code.
CString PemraLogStateText(int state);
