/*
 * Shows one detector scan as a curve and lets the user repeat, copy or save it. OnInitDialog and
 * RunScan both draw through PlotScan, which picks axis titles, units and range by the kind stored
 * in the scan data. RunScan clears and refills that same data object, so a later copy or save uses
 * the latest scan. The opener has to set m_pScanData, m_pProtocol and m_bAbsorbance before showing
 * the dialog, because OnInitDialog sets up the buttons and the first plot from them.
 */
#include "DetScanDlg.h"

#include <algorithm>

#include "CtrlApp.h"
#include "ModuleText.h"
#include "ReportFileName.h"
#include "afxdlgs.h"
#include "kvobase.h"
#include "qor_reports_ids.h"

namespace {

// Colour of the scan's curve (dark blue).
constexpr COLORREF kSignalColour = 0xC00000;
// A CCD scan is drawn over at least this many mV.
constexpr double kCcdMinSpan = 1000.0;
// The other scans always show 0 to this value.
constexpr double kMinTop = 50.0;
constexpr double kMarginShare = 0.02;

}  // namespace

BEGIN_MESSAGE_MAP(CDetScanDlg, CScanDlgBase)
    ON_BN_CLICKED(IDC_QOR_SCAN_CCD, &CDetScanDlg::OnScanCcd)
    ON_BN_CLICKED(IDC_QOR_SCAN_ABS, &CDetScanDlg::OnScanAbs)
    ON_BN_CLICKED(IDC_QOR_SCAN_INT, &CDetScanDlg::OnScanInt)
    ON_BN_CLICKED(IDC_QOR_SCAN_AUTOZERO, &CDetScanDlg::OnAutozero)
    ON_BN_CLICKED(IDC_QOR_SCAN_TO_CLIPBOARD, &CDetScanDlg::OnCopy)
    ON_BN_CLICKED(IDC_QOR_SCAN_SAVE, &CDetScanDlg::OnSave)
END_MESSAGE_MAP()

CDetScanDlg::CDetScanDlg() : CScanDlgBase(IDD_QOR_DET_SCAN, IDC_QOR_SCAN_GRAPH) {}

CDetScanDlg::~CDetScanDlg() = default;

void CDetScanDlg::GetScanYRange(int kind, double& yMin, double& yMax) {
    if (kind == QOR_SCAN_CCD) {
        // CCD data from 1200 to 1600 spans 400, so 600 is missing and 300 goes to each end: 900 to
        // 1900. Data that already spans 1000 or more is left as it is.
        const double missing = kCcdMinSpan - (yMax - yMin);
        if (missing > 0) {
            yMin -= missing / 2;
            yMax += missing / 2;
        }
    } else {
        // Bounds only ever widen here: data from 5 to 30 gives 0 to 50, while data from -3 to 80
        // keeps both its ends.
        yMin = std::min(yMin, 0.0);
        yMax = std::max(yMax, kMinTop);
    }
    // Taken from the widened span, so 900 to 1900 becomes 880 to 1920, and 0 to 50 becomes -1 to
    // 51.
    const double margin = (yMax - yMin) * kMarginShare;
    yMin -= margin;
    yMax += margin;
}

BOOL CDetScanDlg::OnInitDialog() {
    CScanDlgBase::OnInitDialog();
    CenterWindow();
    UpdateButtons();
    PlotScan();
    return TRUE;
}

void CDetScanDlg::EnableButton(int id, BOOL enable) {
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
}

// Leaves the copy and save buttons alone; RunScan, which disables them too, has to enable them
// itself.
void CDetScanDlg::UpdateButtons() {
    EnableButton(IDC_QOR_SCAN_CCD, !m_bAbsorbance);
    for (int id : {IDC_QOR_SCAN_ABS, IDC_QOR_SCAN_INT, IDC_QOR_SCAN_AUTOZERO}) EnableButton(id, m_bAbsorbance != 0);
}

void CDetScanDlg::PlotScan() {
    ClearGraph();
    m_Graph.ShowLegend(false);
    m_Graph.AddPlot(L"Signal", kSignalColour);
    m_Graph.SetXAxisTitleText(L"Wavelength [nm]");
    const int kind = m_pScanData ? m_pScanData->m_nKind : QOR_SCAN_EMPTY;
    switch (kind) {
    case QOR_SCAN_INTENSITY:
        m_Graph.SetYAxisTitleText(L"Intensity [%]");
        m_Graph.SetCursorFormat(L"%.0lf nm; %.1lf %%");
        break;
    case QOR_SCAN_ABSORBANCE:
        m_Graph.SetYAxisTitleText(L"Absorbancee [mAU]");
        m_Graph.SetCursorFormat(L"%.0lf nm; %.1lf mAU");
        break;
    case QOR_SCAN_CCD:
        m_Graph.SetYAxisTitleText(L"Transmitance [mV]");
        m_Graph.SetCursorFormat(L"%.0lf nm; %.1lf mV");
        break;
    default: break;
    }
    // Set before the early returns below, so a graph without a curve still has sensible axes.
    m_Graph.SetRange(200.0, 800.0, -0.1, 0.1);
    if (!m_pScanData || kind < QOR_SCAN_INTENSITY || m_pScanData->m_dWavelength.empty()) {
        m_Graph.SetLegendText(LoadModuleText(IDS_QOR_SCAN_NOT_AVAILABLE, L"The scan is not available!"));
        return;
    }
    // Point i is made of entry i of the wavelength, signal and error arrays, so all three must be
    // equally long before any is handed to the graph.
    if (m_pScanData->m_dWavelength.size() != m_pScanData->m_dSignal.size()) {
        KvoAssertFailed(__FILE__, __LINE__, "m_pScanData->m_dWavelength.size() == m_pScanData->m_dSignal.size()");
        return;
    }
    if (m_pScanData->m_dWavelength.size() != m_pScanData->m_nError.size()) {
        KvoAssertFailed(__FILE__, __LINE__, "m_pScanData->m_dWavelength.size() == m_pScanData->m_nError.size()");
        return;
    }
    m_Graph.SetPlotXY(0, m_pScanData->m_dWavelength, m_pScanData->m_dSignal);
    m_Graph.SetPointAttributes(0, m_pScanData->m_nError);
    m_Graph.FitRange();
    // The fitted range is read back so that only y is adjusted; x stays fitted to the data.
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    m_Graph.GetRange(xMin, xMax, yMin, yMax);
    GetScanYRange(kind, yMin, yMax);
    m_Graph.SetRange(xMin, xMax, yMin, yMax);
    if (m_pProtocol && IsDemoMode()) m_Graph.SetLegendText(L"DEMO", 1, -75);
}

void CDetScanDlg::RunScan(int kind) {
    // All six buttons are off while the scan runs, so none of them can act on data that is being
    // refilled.
    for (int id : {IDC_QOR_SCAN_CCD, IDC_QOR_SCAN_ABS, IDC_QOR_SCAN_INT, IDC_QOR_SCAN_AUTOZERO,
                   IDC_QOR_SCAN_TO_CLIPBOARD, IDC_QOR_SCAN_SAVE})
        EnableButton(id, FALSE);
    ClearGraph();
    // Shows the emptied graph before the scan starts; otherwise the old curve would stay visible
    // during it.
    RedrawGraph();
    if (m_pProtocol && m_pScanData) {
        m_pScanData->Clear();
        // A failed scan leaves the data empty, which the graph says.
        m_pProtocol->Scan(kind, m_pScanData);
        PlotScan();
        RedrawGraph();
    }
    UpdateButtons();
    EnableButton(IDC_QOR_SCAN_TO_CLIPBOARD, TRUE);
    EnableButton(IDC_QOR_SCAN_SAVE, TRUE);
}

void CDetScanDlg::OnScanCcd() {
    RunScan(QOR_SCAN_CCD);
}

void CDetScanDlg::OnScanAbs() {
    RunScan(QOR_SCAN_ABSORBANCE);
}

void CDetScanDlg::OnScanInt() {
    RunScan(QOR_SCAN_INTENSITY);
}

void CDetScanDlg::OnAutozero() {
    if (m_pProtocol) m_pProtocol->AutozeroOrWarn();
}

void CDetScanDlg::OnCopy() {
    // The clipboard stays open across all three copies, so picture, RTF and text end up side by
    // side as formats of one content.
    if (!m_pScanData || !::OpenClipboard(GetSafeHwnd())) return;
    ::EmptyClipboard();
    CopyGraphToClipboard();
    CString text;
    m_pScanData->ToRtf(text, nullptr);
    CopyRtfToClipboard(text);
    m_pScanData->ToText(text, false);
    CopyTextToClipboard(text);
    ::CloseClipboard();
}

void CDetScanDlg::ShowSaveFailed() {
    MessageBox(LoadModuleText(IDS_QOR_SAVE_FAILED, L"Saving file failed!"), LoadModuleText(IDS_QOR_ERROR, L"Error"),
               MB_ICONSTOP | MB_OK);
}

void CDetScanDlg::OnSave() {
    if (!m_pScanData) return;
    const CString proposed =
        MakeQorScanFileName(m_pScanData->GetSerialNumber(), m_pScanData->m_nKind, CTime::GetCurrentTime());
    CFileDialog dialog(FALSE, L"rtf", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"RTF Files (*.rtf)|*.rtf|CSV Files (*.csv)|*.csv|All Files (*.*)|*.*|", this, 0, TRUE);
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    CString document;
    // The final path decides the format, not the filter chosen in the dialog: any path not
    // recognised as CSV is written as RTF.
    if (IsQorCsvPath(path)) {
        m_pScanData->ToText(document, true);
    } else {
        HENHMETAFILE picture = m_Graph.ExportEnhMetaFile(nullptr, nullptr);
        m_pScanData->ToRtf(document, picture);
        // The exported metafile belongs to this method and can go once ToRtf has built the
        // document from it.
        if (picture) ::DeleteEnhMetaFile(picture);
    }
    // A full disk or a vanished folder: the user hears of it.
    if (!SaveReportFile(path, document)) ShowSaveFailed();
}
