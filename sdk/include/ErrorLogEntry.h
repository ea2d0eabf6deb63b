// One entry of the instrument's error log, as the device module's log reader
// fills it and the log report shows it.
#pragma once

#include "BitMask64.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// The text of an instrument state code; the device module supplies it from
// its own resources.
using DeviceStateTextFn = CString (*)(int state);

// How an instrument keeps its log's times, and so which columns the log
// table has: with a calendar time beside the operating time (the hours with
// five decimals, then the date and time), or with the operating time alone
// (the hours with three decimals; instruments without a clock).
enum class ErrorLogForm { Dated, OperatingTime };

struct ErrorLogEntry {
    LONG m_nID = 0;
    LONG m_nState = 0;          // device state after the event
    LONG m_nPreviousState = 0;  // device state before it
    double m_dHours = 0.0;      // operating time
    LONGLONG m_nTime = 0;       // seconds since 1970-01-01 00:00 UTC
    CBitMask64 m_Errors;
    CBitMask64 m_Warnings;
    CString m_strText;

    // By operating time, then by ID, both ascending. The time comes from the
    // instrument and may be NaN: NaN entries sort after every number and
    // among themselves by ID, so that sorting always sees a strict weak
    // order.
    bool operator<(const ErrorLogEntry& other) const;

    // The entry's row of the log document: ID, state and previous state as
    // texts (the number without `stateText`), hours, local date and time
    // (empty when the platform cannot convert it; Dated form only), the
    // error and warning codes, the description. Texts are escaped.
    CString ToRtf(DeviceStateTextFn stateText, ErrorLogForm form = ErrorLogForm::Dated) const;
};
