/*
 * Edits the device's live user configuration through the dialog's controls, so a transfer takes
 * effect before OK is pressed. DoDataExchange moves the values under the device lock, and OnTest
 * relies on this to try the port just chosen. Identify then borrows or opens the device's line for
 * a single identification. OnOK transfers once more and confirms; OnCancel puts back the copy
 * taken when the dialog was built, which also undoes what a test had transferred.
 */
#include "UbraRWConfigDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "ModuleText.h"
#include "SDKFunctions.h"
#include "UbraProtocol.h"
#include "UbraRWConfig.h"
#include "kvobase.h"
#include "ubra_setup_ids.h"
#include "ubra_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CUbraRWConfigDlg";

// Context help: the port list, Test and the auxiliary-pump option.
const DWORD kUbraSetupHelpIDs[] = {IDC_UBRA_RW_COM_PORT,       IDH_UBRA_RW_COM_PORT,
                                   IDC_UBRA_RW_TEST,           IDH_UBRA_RW_TEST,
                                   IDC_UBRA_RW_AUXILIARY_PUMP, IDH_UBRA_RW_AUXILIARY_PUMP,
                                   0,                          0};
}  // namespace

BEGIN_MESSAGE_MAP(CUbraRWConfigDlg, CHelpDlg)
    ON_BN_CLICKED(IDC_UBRA_RW_TEST, &CUbraRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_UBRA_RW_AUXILIARY_PUMP, &CUbraRWConfigDlg::OnAuxiliaryPump)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CUbraRWConfigDlg::CUbraRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(IDD_UBRA_RW_CONFIG, pParent), CRWConfigDlg(pDevice) {
    // The runtime's part took the copy Cancel restores.
    if (GetRWConfig() && !GetRWOriginalConfig()) KvoAssertFailed(kSource, __LINE__, L"GetRWOriginalConfig()");
    SetHelpIDs(kUbraSetupHelpIDs);
}

CUbraRWConfigDlg::~CUbraRWConfigDlg() = default;

CUbraRWConfig* CUbraRWConfigDlg::GetUbraRWConfig() const { return dynamic_cast<CUbraRWConfig*>(GetRWConfig()); }

BOOL CUbraRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    bool ports = false;
    if (CUbraRWConfig* config = GetUbraRWConfig()) {
        // The lock covers only the filling of the list and ends with this block; UpdateData below
        // takes it again inside DoDataExchange.
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        ports = KvoFillSerialPortCombo(m_PortCombo.GetSafeHwnd(), config->m_SerialPipeConfig) > 0;
    }
    // A line needs a port to be stored; demo mode needs none.
    m_bOKAllowed = ports;
    // In demo mode with no port found, the button is enabled although m_bOKAllowed is false.
    KvoSetDlgItemState(this, IDOK, ports || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
    UpdateData(FALSE);
    // Must come after UpdateData(FALSE), because it reads the auxiliary check box that the
    // transfer has just set.
    OnAuxiliaryPump();
    return TRUE;
}

void CUbraRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_UBRA_RW_COM_PORT, m_PortCombo);
    CUbraRWConfig* config = GetUbraRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    // Only the user's choice is taken: a configured port the computer lacks
    // today is listed as missing, and showing the list must not drop it.
    if (pDX->m_bSaveAndValidate) config->m_SerialPipeConfig.m_nPort = KvoGetSerialPortFromCombo(&m_PortCombo);
    if (!config->m_Ubra_LCConfig.empty()) {
        CUbra_LCRWConfig& pump = config->m_Ubra_LCConfig[0];
        DDX_Text(pDX, IDC_UBRA_RW_PUMP_NAME, pump.m_strName);
        KvoDDXCheck(pDX, IDC_UBRA_RW_AUXILIARY_PUMP, &pump.m_byAuxiliaryPump, 1);
    }
    KvoDDXCheck(pDX, IDC_UBRA_RW_USE_MONITOR, &config->m_bAuxMonitor, 1);
    KvoDDXCheck(pDX, IDC_UBRA_RW_KEEP_RUNNING, &config->m_bKeepLCRunningOnInstrumentClose, 1);
}

// Works on the controls alone; a check forced here reaches the configuration with the next
// UpdateData(TRUE). Unchecking the auxiliary option only unlocks "Use Monitor" and leaves it
// checked.
void CUbraRWConfigDlg::OnAuxiliaryPump() {
    const bool auxiliary = IsDlgButtonChecked(IDC_UBRA_RW_AUXILIARY_PUMP) == BST_CHECKED;
    if (auxiliary) CheckDlgButton(IDC_UBRA_RW_USE_MONITOR, BST_CHECKED);
    KvoSetDlgItemState(this, IDC_UBRA_RW_USE_MONITOR, !auxiliary, KVO_DLGITEM_MOVE_FOCUS);
}

void CUbraRWConfigDlg::OnDestroy() {
    // Done before the base handler, while the combo box still exists: Windows sends WM_DESTROY to
    // a parent before its child windows are destroyed.
    KvoReleaseSerialPortCombo(m_PortCombo.GetSafeHwnd());
    CHelpDlg::OnDestroy();
}

// ---- the connection test ------------------------------------------------------------

CString CUbraRWConfigDlg::IdentityText(const CString& model, const CString& firmware, const CString& serial) {
    CString text;
    text.Format(L"%s, fw: %s, sn: %s", model.GetString(), firmware.GetString(), serial.GetString());
    return text;
}

bool CUbraRWConfigDlg::Identify(CString& model, CString& firmware, CString& serial) {
    // Asked before the pipe is touched, since it decides who closes it: with a running device the
    // line stays open, otherwise it is closed below even when OpenPipe failed.
    const bool ownLine = !m_pDevice->IsRunning();
    bool found = false;
    if (m_pDevice->OpenPipe()) {
        CUbraProtocol protocol(m_pDevice);
        // The identification has to stay between BeginExchange and EndExchange; a return added in
        // between would leave the exchange open.
        m_pDevice->BeginExchange();
        found = protocol.ReadIdentification(&model, &firmware, &serial);
        m_pDevice->EndExchange();
    }
    if (ownLine) m_pDevice->ClosePipe();
    return found;
}

void CUbraRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    // Writes the selected port into the device's configuration first, so that Identify opens the
    // line with it. A failed transfer ends the test with the status line unchanged.
    if (!UpdateData(TRUE)) return;
    if (IsDemoMode()) {
        SetDlgItemText(IDC_UBRA_RW_TEST_RESULT, LoadModuleText(IDS_UBRA_DEMO_SERIAL, L""));
        return;
    }
    SetDlgItemText(IDC_UBRA_RW_TEST_RESULT, LoadModuleText(IDS_UBRA_SEARCHING, L""));
    CString model, firmware, serial;
    if (!Identify(model, firmware, serial)) {
        SetDlgItemText(IDC_UBRA_RW_TEST_RESULT, LoadModuleText(IDS_UBRA_DEVICE_NOT_FOUND, L""));
        return;
    }
    SetDlgItemText(IDC_UBRA_RW_TEST_RESULT, IdentityText(model, firmware, serial));
}

// ---- OK and Cancel ------------------------------------------------------------------

void CUbraRWConfigDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    if (!UpdateData(TRUE)) return;
    {
        // The lock is released at the end of this block, before the dialog closes.
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        ConfirmConfig();
    }
    // The controls are already transferred; MFC's CDialog::OnOK would call UpdateData a second
    // time.
    EndDialog(IDOK);
}

void CUbraRWConfigDlg::OnCancel() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        // Restored under the lock, so the device's threads do not read a half-restored
        // configuration.
        RestoreConfig();
    }
    CHelpDlg::OnCancel();
}
