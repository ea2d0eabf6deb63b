/*
 * Runs detector scans from a dialog, draws them and exports the result. The scan buttons lead to
 * RunScan, which has the protocol object fill the shared scan data and then has PlotScan draw it.
 * Copy and Save build their text and RTF from that same data and take the picture from the graph,
 * so they depend on what the last read left there. Opening the dialog plots whatever data is
 * already present.
 */
#include "UlvoDetScanDlg.h"

#include <algorithm>

#include "ModuleText.h"
#include "ReportFileName.h"
#include "UlvoScanReport.h"
#include "afxdlgs.h"
#include "kvobase.h"
#include "ulvo_monitor_ids.h"

namespace {

// COLORREF holds its bytes as 0x00BBGGRR, so this is blue for the reference and the next is red
// for the sample.
constexpr COLORREF kReferenceColour = 0xC00000;
constexpr COLORREF kSampleColour = 0x0000C0;
constexpr WORD kIntensityScan = 1;
// The y range is widened by this share of its span at each end.
constexpr double kMarginShare = 0.02;
// Width of the graph's picture in the saved document (0.01 mm): the text
// width of a portrait page.
constexpr unsigned kPictureWidth = 13000;

}  // namespace

BEGIN_MESSAGE_MAP(CUlvoDetScanDlg, CScanDlgBase)
    ON_BN_CLICKED(IDC_ULVO_SCAN_ENERGY, &CUlvoDetScanDlg::OnScanEnergy)
    ON_BN_CLICKED(IDC_ULVO_SCAN_TO_CLIPBOARD, &CUlvoDetScanDlg::OnCopy)
    ON_BN_CLICKED(IDC_ULVO_SCAN_SAVE, &CUlvoDetScanDlg::OnSave)
END_MESSAGE_MAP()

CUlvoDetScanDlg::CUlvoDetScanDlg() : CScanDlgBase(IDD_ULVO_DET_SCAN, IDC_ULVO_SCAN_GRAPH) {}

CUlvoDetScanDlg::~CUlvoDetScanDlg() = default;

BOOL CUlvoDetScanDlg::OnInitDialog() {
    CScanDlgBase::OnInitDialog();
    CenterWindow(CWnd::GetDesktopWindow());
    PlotScan();
    return TRUE;
}

// The base handler is not called, so OK, or Enter as its default action, starts a scan and leaves
// the dialog open.
void CUlvoDetScanDlg::OnOK() { RunScan(kIntensityScan); }

void CUlvoDetScanDlg::OnScanEnergy() { RunScan(ULVO_SCAN_ENERGY); }

// Both curves are added before any data check, which fixes their indexes: 0 is REF and 1 is SAM,
// matching the channel numbers used in the loop. Titles and the 200 to 800 nm range are also set
// first, so a graph without a scan still has labelled axes.
void CUlvoDetScanDlg::PlotScan() {
    ClearGraph();
    m_Graph.AddPlot(L"REF", kReferenceColour);
    m_Graph.AddPlot(L"SAM", kSampleColour);
    m_Graph.SetXAxisTitleText(L"Wavelength [nm]");
    const bool energy = m_pScanData && m_pScanData->IsEnergy();
    m_Graph.SetYAxisTitleText(energy ? L"Energy [mV]" : L"Intensity [%]");
    m_Graph.SetCursorFormat(energy ? L"%.0lf nm; %.1lf mV" : L"%.0lf nm; %.1lf %%");
    m_Graph.ExtendRange(200.0, 800.0, -0.1, 0.1);
    const bool hasScan = m_pScanData && m_pScanData->m_nKind > 0 && m_pScanData->m_nChannels > 0 &&
                         !m_pScanData->m_dWavelength.empty();
    if (!hasScan) {
        m_Graph.SetMessage(L"Scan is not available!");
        return;
    }
    // The channel count comes with the scan data; the cap keeps the loop within the number of
    // channels the module defines.
    const int channels = std::min(m_pScanData->m_nChannels, ULVO_SCAN_CHANNELS);
    for (int i = 0; i < channels; ++i) {
        if (!KVO_ASSERT(m_pScanData->m_dWavelength.size() == m_pScanData->m_dSignal[i].size())) return;
        m_Graph.SetPlotXY(static_cast<unsigned>(i), m_pScanData->m_dWavelength, m_pScanData->m_dSignal[i]);
    }
    m_Graph.FitRange();
    // Only y gets a margin: a fitted range of 0 to 100 becomes -2 to 102, while x keeps its exact
    // limits.
    m_Graph.ZoomRange(0.0, kMarginShare);
}

void CUlvoDetScanDlg::EnableActions(BOOL enable) {
    for (int id : {IDOK, IDC_ULVO_SCAN_ENERGY, IDC_ULVO_SCAN_TO_CLIPBOARD, IDC_ULVO_SCAN_SAVE})
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
}

// The buttons go off before the data is cleared, because Copy and Save read the same object. The
// old curve is wiped and redrawn before the read, so it does not stand on screen during the new
// scan. There is no early return, so the buttons come back on after a failed read too.
void CUlvoDetScanDlg::RunScan(WORD kind) {
    EnableActions(FALSE);
    ClearGraph();
    RedrawGraph();
    if (m_pProtocol && m_pScanData) {
        m_pScanData->Clear();
        // A failed read leaves the scan empty (or partial): the graph then
        // says the scan is not there rather than drawing half of one.
        if (m_pProtocol->ReadScan(kind, m_pScanData)) {
            PlotScan();
            RedrawGraph();
        }
    }
    EnableActions(TRUE);
}

// The data is tested before the clipboard is opened, and nothing returns between opening and
// closing; a clipboard left open would block other programs. The scan is offered in several
// formats, from which the receiving program picks.
void CUlvoDetScanDlg::OnCopy() {
    if (!m_pScanData || !::OpenClipboard(GetSafeHwnd())) return;
    ::EmptyClipboard();
    CopyGraphToClipboard();
    CopyRtfToClipboard(UlvoScanToRtf(*m_pScanData, CString()));
    CopyTextToClipboard(UlvoScanToText(*m_pScanData));
    ::CloseClipboard();
}

CString CUlvoDetScanDlg::ProposedFileName(const CTime& time) const {
    if (!m_pScanData) return CString();
    // Model and serial number are the instrument's texts.
    return MakeUlvoReportFileName(m_pScanData->m_strDeviceName, m_pScanData->m_strSerialNumber, L"scan", time);
}

void CUlvoDetScanDlg::OnSave() {
    if (!m_pScanData) return;
    CFileDialog dialog(FALSE, nullptr, ProposedFileName(CTime::GetCurrentTime()),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*|", this, 0,
                       TRUE);
    if (dialog.DoModal() != IDOK) return;
    CString picture;
    // The exported metafile handle belongs to this method and is deleted once converted to RTF
    // text. If the export fails, the report is still written, without a picture.
    if (HENHMETAFILE metafile = m_Graph.ExportEnhMetaFile(nullptr, nullptr)) {
        picture = EmfToRtfPicture(metafile, kPictureWidth);
        ::DeleteEnhMetaFile(metafile);
    }
    if (!SaveReportFile(dialog.GetPathName(), UlvoScanToRtf(*m_pScanData, picture)))
        MessageBox(LoadModuleText(IDS_ULVO_MON_SAVE_FAILED, L"Saving file failed!"),
                   LoadModuleText(IDS_ULVO_MON_ERROR, L"Error"), MB_ICONSTOP | MB_OK);
}
