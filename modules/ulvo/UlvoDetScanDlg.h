// CUlvoDetScanDlg: the Ulvo "Detector Scan" dialog (template 617). The
// monitor opens it modally on its window thread after the first intensity
// scan was read, with the scan and the stack protocol it read it through
// (both the monitor's, outliving the dialog). It draws the reference and
// sample curves, reads an intensity ("Scan Intensity", IDOK) or an energy
// scan again, copies the scan to the clipboard (picture, RTF, text) and saves
// it as an RTF document with the graph's picture, proposed under the
// instrument's model and serial number made safe for a file name.
#pragma once

#include "ScanDlgBase.h"
#include "UlvoReportProtocol.h"
#include "UlvoScanData.h"

class CUlvoDetScanDlg : public CScanDlgBase {
public:
    CUlvoDetScanDlg();
    ~CUlvoDetScanDlg() override;

    // The graph as the scan gives it: the two curves over the wavelengths,
    // the titles of its kind, the range fitted and 2 % wider in y; without a
    // scan the graph says so. Public for the tests, which plot without
    // opening the dialog.
    void PlotScan();
    // The name "Save To File" proposes at local time `time`.
    CString ProposedFileName(const CTime& time) const;

    CUlvoScanData* m_pScanData = nullptr;       // not owned
    CUlvoReportProtocol* m_pProtocol = nullptr;  // not owned

protected:
    BOOL OnInitDialog() override;
    // "Scan Intensity" is the template's IDOK: it scans, it does not close.
    void OnOK() override;

    afx_msg void OnScanEnergy();
    afx_msg void OnCopy();
    afx_msg void OnSave();

    DECLARE_MESSAGE_MAP()

private:
    void RunScan(WORD kind);
    void EnableActions(BOOL enable);
};
