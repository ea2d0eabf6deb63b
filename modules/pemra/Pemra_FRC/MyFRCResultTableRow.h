// CMyFRCResultTableRow: one fraction the Pemra collector closed: its window
// in run minutes, the tube that received it (number and rack name), its
// name and the volume that went into the tube. A plain value, held in the
// subdevice's result rows (CFRCResultRows) and copied out to readers.
#pragma once

#include "kvo/win/cstring.h"

struct CMyFRCResultTableRow {
    int m_nIndex = -1;  // position in the table, from 0 (set when appended)
    double m_dStartTime = 0.0;
    double m_dStopTime = 0.0;
    int m_nTube = 0;
    CString m_strName;
    double m_dVolume = 0.0;  // ml
    CString m_strTubeName;   // "?" without a read-only configuration
};
