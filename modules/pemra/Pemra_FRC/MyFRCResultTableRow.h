// CMyFRCResultTableRow: one fraction the Pemra collector closed: its window
// in run minutes, the tube that received it (number and rack name; a
// fraction that reached no tube, or one mixed with what else ran into it,
// says so in the name), its name and the volume that went into the tube. A plain value, held in the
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
    // The part of a fraction the row is: its place is settled by what the
    // collector did with it (tube 0: none).
    int m_nPortion = -1;
};
