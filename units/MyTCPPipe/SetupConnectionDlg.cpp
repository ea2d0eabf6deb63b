/*
 * Keeps two copies of the configuration in step around a modal edit. The constructor fills the
 * original from the live one, the controls then write into the live one through UpdateData, and
 * the closing button decides which copy overwrites the other: OK the original, Cancel the live
 * one. Copies are made under the device lock, while message boxes and the AfterControlsRead hook
 * run outside it. FillSerialPorts has to run before UpdateInterfaceControls, which relies on its
 * result.
 */
#include "SetupConnectionDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "SDKFunctions.h"
#include "kvobase.h"

BEGIN_MESSAGE_MAP(CSetupConnectionDlg, CHelpDlg)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSetupConnectionDlg::CSetupConnectionDlg(UINT templateId, CDevice* pDevice, CWnd* pParent,
                                         const SetupConnectionIds& ids, UINT badAddressTextId, LPCTSTR reportSource,
                                         int okCheckLine)
    : CHelpDlg(templateId, pParent),
      CRWConfigDlg(pDevice),
      m_Ids(ids),
      m_nBadAddressTextId(badAddressTextId),
      m_pszReportSource(reportSource),
      m_nOKCheckLine(okCheckLine) {
    CRWConfig* edited = GetRWConfig();
    if (!edited || !GetRWOriginalConfig()) return;
    // The backup that Cancel restores is a whole copy.
    CSingleLock lock(pDevice->GetLock(), TRUE);
    CopyConfig(*GetRWOriginalConfig(), *edited);
}

CSetupConnectionDlg::~CSetupConnectionDlg() = default;

void CSetupConnectionDlg::CopyConfig(CRWConfig& to, const CRWConfig& from) {
    // The configuration's own assignment: through the base class's static
    // type the base's copy would be taken, which goes through a saved tree.
    static_cast<CDataClass&>(to) = static_cast<const CDataClass&>(from);
}

void CSetupConnectionDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    // The first exchange attaches m_ComPortCombo to its window. Before that GetSafeHwnd gives
    // null, so FillSerialPorts belongs after the base's exchange.
    DDX_Control(pDX, m_Ids.comPort, m_ComPortCombo);
}

void CSetupConnectionDlg::FillInterfaces(UINT serialTextId, UINT lanTextId) {
    SendDlgItemMessage(m_Ids.interfaceCombo, CB_RESETCONTENT);
    for (UINT id : {serialTextId, lanTextId}) {
        CString item;
        item.LoadString(id);
        SendDlgItemMessage(m_Ids.interfaceCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
    }
}

void CSetupConnectionDlg::FillSerialPorts(CSerialPipeConfig& serial) {
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    m_bSerialPorts = KvoFillSerialPortCombo(m_ComPortCombo.GetSafeHwnd(), serial) > 0;
}

void CSetupConnectionDlg::DDXConnection(CDataExchange* pDX, long& interfaceIndex, CSerialPipeConfig& serial,
                                        CTCPPipeConfig& tcp) {
    // If the exchange throws, as CDataExchange::Fail does, the copy back is skipped and
    // interfaceIndex keeps its old value.
    LONG index = interfaceIndex;
    DDXSetupConnection(this, pDX, m_Ids, m_ComPortCombo, index, serial, tcp, m_bBadAddress);
    interfaceIndex = index;
}

bool CSetupConnectionDlg::ReadControls() {
    // Cleared first because the exchange only reports through this flag. A failure that leaves it
    // false returns false without a message from here.
    m_bBadAddress = false;
    if (UpdateData(TRUE)) return true;
    if (m_bBadAddress) {
        CString text;
        text.LoadString(m_nBadAddressTextId);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
}

void CSetupConnectionDlg::UpdateInterfaceControls() {
    const bool lan = ShowSetupInterface(this, m_Ids);
    // A serial line needs a port to be stored; demo mode needs none.
    m_bOKAllowed = lan || m_bSerialPorts;
    // With the serial line chosen, no port found and demo mode off, both operands are false and OK
    // is disabled.
    KvoSetDlgItemState(this, IDOK, m_bOKAllowed || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
}

void CSetupConnectionDlg::OnDestroy() {
    // At WM_DESTROY the child windows still exist, so the combo's handle is valid here.
    KvoReleaseSerialPortCombo(m_ComPortCombo.GetSafeHwnd());
    CHelpDlg::OnDestroy();
}

void CSetupConnectionDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(m_pszReportSource ? m_pszReportSource : L"CSetupConnectionDlg",
                        m_nOKCheckLine ? m_nOKCheckLine : __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    if (!ReadControls()) return;
    AfterControlsRead();
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        BeforeConfirm();
        CopyConfig(*GetRWOriginalConfig(), *GetRWConfig());
    }
    // CDialog::OnOK would run UpdateData again and could overwrite what BeforeConfirm changed, so
    // the dialog is ended directly.
    EndDialog(IDOK);
}

void CSetupConnectionDlg::OnCancel() {
    if (GetRWConfig() && GetRWOriginalConfig()) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        // This also undoes fields that a refused OK had already written before its exchange
        // failed.
        CopyConfig(*GetRWConfig(), *GetRWOriginalConfig());
    }
    CHelpDlg::OnCancel();
}
