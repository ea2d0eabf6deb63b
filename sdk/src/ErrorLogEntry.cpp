/*
 * Orders error log entries by time and writes each as one RTF table row. The form decides whether
 * the row has a date column, and the state texts come from a function the caller may leave out.
 */
#include "ErrorLogEntry.h"

#include <cmath>

#include "BitMaskList.h"
#include "ReportRtf.h"
#include "afx.h"

// Any comparison with NaN is false, which would break the ordering a sort relies on, so entries
// without a valid time go last. Equal times, or two NaNs, fall back to the ID: at 1.5 h, entry 3
// comes before entry 7.
bool ErrorLogEntry::operator<(const ErrorLogEntry& other) const {
    const bool nan = std::isnan(m_dHours);
    const bool otherNan = std::isnan(other.m_dHours);
    if (nan != otherNan) return otherNan;  // numbers first
    if (!nan && m_dHours != other.m_dHours) return m_dHours < other.m_dHours;
    return m_nID < other.m_nID;
}

CString ErrorLogEntry::ToRtf(DeviceStateTextFn stateText, ErrorLogForm form) const {
    // Without a text function the state is shown as its bare number.
    auto state = [stateText](LONG code) {
        CString text;
        if (stateText)
            text = stateText(code);
        else
            text.Format(L"%d", code);
        return RtfEscape(text);
    };
    const CString errors = FormatBitMaskList(m_Errors, -1), warnings = FormatBitMaskList(m_Warnings, -1);
    CString row;
    if (form == ErrorLogForm::OperatingTime) {
        row.Format(L"%d\\tab %s\\tab %s\\tab %.3lf\\tab %s\\tab %s\\tab %s\\par\n", m_nID, state(m_nState).GetString(),
                   state(m_nPreviousState).GetString(), m_dHours, errors.GetString(), warnings.GetString(),
                   RtfEscape(m_strText).GetString());
        return row;
    }
    row.Format(L"%d\\tab %s\\tab %s\\tab %.5lf\\tab %s\\tab %s\\tab %s\\tab %s\\par\n", m_nID,
               state(m_nState).GetString(), state(m_nPreviousState).GetString(), m_dHours,
               CTime(m_nTime).Format(L"%d.%m.%Y  %H:%M:%S").GetString(), errors.GetString(), warnings.GetString(),
               RtfEscape(m_strText).GetString());
    return row;
}
