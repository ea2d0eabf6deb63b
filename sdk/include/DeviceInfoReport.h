// The device information report: identity texts and a free list of named
// values under headings, which the device module fills from its instrument
// and the information dialog shows and saves as RTF.
#pragma once

#include "DeviceReportHeader.h"
#include "InfoItemList.h"

class DeviceInfoReport : public DeviceReportHeader {
public:
    using DeviceReportHeader::DeviceReportHeader;

    // The whole document; a null title gives "Device Info List".
    CString ToRtf(LPCTSTR title) const;

    InfoItemList m_Items;
};
