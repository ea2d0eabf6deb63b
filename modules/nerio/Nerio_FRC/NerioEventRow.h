// CMyFRCResultTableRow: one closed recycle interval or fraction of the Nerio
// collector, as a row of its event table: the window in run minutes and the
// texts the table shows (tube "%d" or "---", name "Fraction 3", volume
// "5.00 ml"). A plain value, held in the subdevice's locked row list
// (CFRCResultRows, which numbers it) and copied out to readers.
#pragma once

#include "kvo/win/cstring.h"

struct CMyFRCResultTableRow {
    long m_nIndex = -1;  // rows before it in the table (set when appended)
    double m_dStart = 0.0;
    double m_dStop = 0.0;
    CString m_strTube;
    CString m_strName;
    CString m_strVolume;
};
