// CNerio_FRCPrint: the method report of the Nerio collector - a title line
// naming the print, the collector and the box's serial number, then one row
// with the flow rate (in the collector's user flow unit) and the dead volume.
// The module's factory makes it for the collector's print; the station lends
// it the device and the method when it prepares, and the shared table print
// runs the print cycle. Station's print thread only; the device's
// configurations are read under the device lock.
#pragma once

#include "SDKTablePrint.h"

class CNerio_FRCMethod;

class CNerio_FRCPrint : public CSDKTablePrint {
public:
    static constexpr LPCTSTR kSource = L"Nerio_FRC\\CNerio_FRCPrint";
    // The fourth format: framed, centred and broken into lines.
    enum { FORMAT_FRAMED_WRAPPED = 3 };

    // Builds the report table; false (no table) when the runtime refuses the
    // print or it is disabled, a configuration it needs is missing
    // (reported: "pSC", "pRW"), the lent method is not the collector's, or a
    // table is still there (reported).
    bool PreparePrinting(CPrintInfo* pInfo) override;

    // The printed collector's record of the device's user configuration;
    // null without one or for an index it does not hold.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    // The collector's read-only record holds nothing the report shows.
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }

    // The station's name of the print, or the module's when it gave none.
    CString GetPrintName() const;

private:
    const CNerio_FRCMethod* PrintedMethod() const;
};
