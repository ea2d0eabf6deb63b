// CDetScanDlg: the Qor "Detector Scan" dialog (template 664). The monitor
// opens it modally after a scan, on its window thread, with the scan data,
// its stack protocol and whether the scan was an absorbance one (which
// offers the absorbance, intensity and autozero buttons; a CCD scan offers
// the CCD button). It draws the scan, repeats it, runs an autozero, copies
// the scan to the clipboard (picture, RTF, text) and saves it as an RTF
// document with the graph's picture or, for a path ending in ".csv", as CSV.
// Scan data and protocol are the opener's and outlive the dialog.
#pragma once

#include "QorReportProtocol.h"
#include "QorScanData.h"
#include "ScanDlgBase.h"

class CDetScanDlg : public CScanDlgBase {
public:
    CDetScanDlg();
    ~CDetScanDlg() override;

    // The y range a scan is drawn over, from the bounds of its data: a CCD
    // scan spans at least 1000 mV around its data, the others include 0 to
    // 50; then 2 % of the span is added at each end.
    static void GetScanYRange(int kind, double& yMin, double& yMax);

    int m_bAbsorbance = 0;
    CQorScanData* m_pScanData = nullptr;      // not owned
    CQorReportProtocol* m_pProtocol = nullptr;  // not owned

protected:
    BOOL OnInitDialog() override;

    void UpdateButtons();
    void PlotScan();
    void RunScan(int kind);

    afx_msg void OnScanCcd();
    afx_msg void OnScanAbs();
    afx_msg void OnScanInt();
    afx_msg void OnAutozero();
    afx_msg void OnCopy();
    afx_msg void OnSave();

    DECLARE_MESSAGE_MAP()

private:
    void EnableButton(int id, BOOL enable);
    void ShowSaveFailed();
};
