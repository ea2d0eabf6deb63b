// One entry of the instrument's component log.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

struct EventLogEntry {
    LONG m_nID = 0;
    LONG m_nOperation = 0;
    LONG m_nSeconds = 0;  // operating time
    CString m_strText;

    void Set(LONG id, LONG operation, LONG seconds, LPCTSTR text) {
        m_nID = id;
        m_nOperation = operation;
        m_nSeconds = seconds;
        m_strText = text ? text : L"";
    }
    // By operating time, then by ID, both ascending (signed).
    bool operator<(const EventLogEntry& other) const {
        if (m_nSeconds != other.m_nSeconds) return m_nSeconds < other.m_nSeconds;
        return m_nID < other.m_nID;
    }

    // The entry's row of the component table: ID, operation, time in hours,
    // the escaped description.
    CString ToRtf() const;
};
