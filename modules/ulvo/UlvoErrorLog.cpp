/*
 * Builds the framework's log entry from one record of the instrument's log and names state codes
 * for display.
 */
#include "UlvoErrorLog.h"

#include "UlvoTexts.h"

CString UlvoLogStateText(int state) { return FormatStateText(state); }

ErrorLogEntry MakeUlvoErrorLogEntry(int index, int state, int previousState, int seconds, const CBitMask64& errors,
                                    const CBitMask64& warnings, const CString& text) {
    ErrorLogEntry entry;
    entry.m_nID = index;
    entry.m_nState = state;
    entry.m_nPreviousState = previousState;
    // Dividing by 3600.0 keeps the fraction: 5400 s gives 1.5, not 1.
    entry.m_dHours = seconds / 3600.0;
    entry.m_Errors = errors;
    entry.m_Warnings = warnings;
    entry.m_strText = text;
    return entry;
}
