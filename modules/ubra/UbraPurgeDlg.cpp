/*
 * Formats the purge flow in the user's unit and writes it into the dialog each time the controls
 * are loaded.
 */
#include "UbraPurgeDlg.h"

#include "Units.h"
#include "ubra_monitor_ids.h"

CString UbraPurgeFlowText(double flowMlMin, long flowUnit) {
    CString text;
    // No decimals are kept: a converted flow of 12.6 prints as 13, one of 0.4 as 0.
    text.Format(L"%.0lf %s", ConvertFlow(flowMlMin, flowUnit), FlowUnitText(flowUnit).GetString());
    return text;
}

CUbraPurgeDlg::CUbraPurgeDlg(double flowMlMin, long flowUnit, CWnd* parent)
    : CHelpDlg(IDD_UBRA_PURGE, parent), m_dFlow(flowMlMin), m_nFlowUnit(flowUnit) {}

void CUbraPurgeDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    // Shown only: nothing comes back from the dialog but OK or Cancel.
    if (!pDX->m_bSaveAndValidate)
        ::SetDlgItemTextW(m_hWnd, IDC_UBRA_PURGE_FLOW, UbraPurgeFlowText(m_dFlow, m_nFlowUnit));
}
