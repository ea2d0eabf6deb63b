/*
 * Shows a device's hardware configuration, editable only as far as demo mode allows. Outside it
 * the dialog has a single closing button; in it the demo flag is passed to the controls.
 */
#include "HardwareConfigDlg.h"

#include "CtrlApp.h"
#include "SDKFunctions.h"

namespace {
// The runtime's caption of a closing button.
constexpr UINT kRuntimeCloseText = 8148;
}  // namespace

CHardwareConfigDlg::CHardwareConfigDlg(UINT templateId, CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(templateId, pParent), CROConfigDlg(pDevice) {}

CHardwareConfigDlg::~CHardwareConfigDlg() = default;

CString CHardwareConfigDlg::ConnectionText(const CString& connection, LONG baudRate) {
    CString text = connection;
    // The baud rate has no meaning for a network link: "COM1" at 9600 becomes "COM1  (9600bd)",
    // while a text starting with "TCP" stays as it is.
    if (connection.Left(3) != L"TCP") {
        CString rate;
        rate.Format(L"  (%dbd)", baudRate);
        text += rate;
    }
    return text;
}

BOOL CHardwareConfigDlg::OnInitDialog() {
    CHelpDlg::OnInitDialog();
    // The caller names the instrument (or the demo) in the caption.
    if (!GetTitle().IsEmpty()) SetWindowText(GetTitle());
    if (!IsDemoMode()) {
        KvoShowDlgItem(this, IDOK, FALSE, KVO_DLGITEM_MOVE_FOCUS);
        CString close;
        close.LoadString(kRuntimeCloseText);
        // With OK gone, Cancel is the only button left and takes the closing caption.
        SetDlgItemText(IDCANCEL, close);
    } else {
        m_bDemo = 1;
        UpdateData(FALSE);
    }
    return TRUE;
}
