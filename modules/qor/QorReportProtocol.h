// CQorReportProtocol: the Qor command wrappers behind the monitor's scan and
// information buttons: the three scans and the instrument's value table.
// Built on the stack of the window that asks (monitor, scan dialog,
// information dialog) over the device, like every temporary protocol; runs
// on that window's thread. The replies are decoded by the pure readers of
// QorScanData and QorDeviceInfoReport.
//
//   SI  "#SIr" 2000 ms  intensity scan        SA  "#SAr" 2000 ms  absorbance scan
//   PP  "#PPr" / PH "#PHr"  CCD pixel offset (series 18 / others)
//   QQ  "#QQr" / QW "#QWr"  CCD dispersion   (series 18 / others)
//   SP  "#SPr" 2000 ms  CCD scan
//   CR  "#CRr" 1500 ms  value table           XN  "#XNr"  display name text (optional)
#pragma once

#include "QorDeviceInfoReport.h"
#include "QorProtocol.h"
#include "QorScanData.h"

class CQorReportProtocol : public CQorProtocol {
public:
    static constexpr DWORD kScanTimeout = 2000;
    static constexpr DWORD kValueTableTimeout = 1500;

    using CQorProtocol::CQorProtocol;

    // Clears the scan, then runs the scan of `kind` (1 intensity, 2
    // absorbance, 3 CCD) into it. False, the scan left cleared, when a
    // command fails or the reply does not decode. Demo mode: the demo scan.
    bool Scan(int kind, CQorScanData* scan);
    // Empties the list, then fills it from the value table; false (list
    // empty) when "#CRr" fails or brings no text. A refused or missing
    // "#XNr" leaves its text out.
    bool ReadDeviceValues(QorInfoItemList& list);
};
