#include "UlvoErrorLog.h"

#include "BitMaskList.h"
#include "ReportRtf.h"
#include "UlvoTexts.h"

ErrorLogEntry MakeUlvoErrorLogEntry(int index, int state, int previousState, int seconds, const CBitMask64& errors,
                                    const CBitMask64& warnings, const CString& text) {
    ErrorLogEntry entry;
    entry.m_nID = index;
    entry.m_nState = state;
    entry.m_nPreviousState = previousState;
    // The instrument counts its operating time; it keeps no calendar time.
    entry.m_dHours = seconds / 3600.0;
    entry.m_Errors = errors;
    entry.m_Warnings = warnings;
    entry.m_strText = text;
    return entry;
}

CString UlvoErrorLogRow(const ErrorLogEntry& entry) {
    CString row;
    row.Format(L"%d\\tab %s\\tab %s\\tab %.3lf\\tab %s\\tab %s\\tab %s\\par\n", entry.m_nID,
               RtfEscape(FormatStateText(entry.m_nState)).GetString(),
               RtfEscape(FormatStateText(entry.m_nPreviousState)).GetString(), entry.m_dHours,
               FormatBitMaskList(entry.m_Errors, -1).GetString(), FormatBitMaskList(entry.m_Warnings, -1).GetString(),
               RtfEscape(entry.m_strText).GetString());
    return row;
}
