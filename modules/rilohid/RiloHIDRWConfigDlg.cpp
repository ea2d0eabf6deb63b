#include "RiloHIDRWConfigDlg.h"

#include <algorithm>

#include "CtrlApp.h"
#include "Device.h"
#include "MethodCheck.h"
#include "ModuleText.h"
#include "RiloHIDProtocol.h"
#include "SDKFunctions.h"
#include "USBHIDPipe.h"
#include "kvobase.h"
#include "rilohid_texts.h"
#include "rilohid_window_ids.h"

namespace {

constexpr LPCTSTR kSource = L"CRiloHIDRWConfigDlg";

constexpr int kSignalIds[CRiloHIDRWConfig::SIGNALS] = {IDC_RILOHID_RW_SIGNAL1, IDC_RILOHID_RW_SIGNAL2,
                                                       IDC_RILOHID_RW_SIGNAL3, IDC_RILOHID_RW_SIGNAL4};
constexpr int kInputIds[CRiloHIDRWConfig::INPUTS] = {IDC_RILOHID_RW_INPUT1, IDC_RILOHID_RW_INPUT2,
                                                     IDC_RILOHID_RW_INPUT3};
constexpr int kFilterIds[CRiloHIDRWConfig::INPUTS] = {IDC_RILOHID_RW_FILTER1, IDC_RILOHID_RW_FILTER2,
                                                      IDC_RILOHID_RW_FILTER3};

// Context help: control id, text id; 0 ends it.
constexpr DWORD kSetupHelpIDs[] = {IDC_RILOHID_RW_PORT, IDS_RILOHID_HELP_SELECT_PORT, 0, 0};

// The configuration's own assignment (through the base class's static type
// the base's copy would be taken, which copies only the base fields).
void AssignSetup(CRWConfig& to, const CRWConfig& from) {
    static_cast<CDataClass&>(to) = static_cast<const CDataClass&>(from);
}

void AppendLine(CString& text, const CString& line) {
    if (!text.IsEmpty()) text += L"\n";
    text += line;
}

CString RangeMessage(UINT id, LPCTSTR fallback, double value, double low, double high) {
    CString line;
    line.Format(LoadModuleText(id, fallback), value, low, high);
    return line;
}

}  // namespace

CString RiloHIDSetupCheck(const CRiloHIDRWConfig& config) {
    using Dlg = CRiloHIDRWConfigDlg;
    CString messages;
    for (double filter : config.m_dInputFilter)
        if (CMethodCheck::IsOutOfRangeDbl(filter, Dlg::kFilterMin, Dlg::kFilterMax))
            AppendLine(messages, RangeMessage(IDS_RILOHID_BAD_FILTER,
                                              L"Some Filter value is %.0f ms but should be "
                                              L"between %.0f and %.0f ms.",
                                              filter, Dlg::kFilterMin, Dlg::kFilterMax));
    if (CMethodCheck::IsOutOfRangeDbl(config.m_dInput3UpThreshold, Dlg::kThresholdMin, Dlg::kThresholdMax))
        AppendLine(messages, RangeMessage(IDS_RILOHID_BAD_UP_THRESHOLD,
                                          L"Up-threshold value is %.0f but should be between %.0f and %.0f.",
                                          config.m_dInput3UpThreshold, Dlg::kThresholdMin, Dlg::kThresholdMax));
    if (CMethodCheck::IsOutOfRangeDbl(config.m_dInput3DownThreshold, Dlg::kThresholdMin, Dlg::kThresholdMax))
        AppendLine(messages, RangeMessage(IDS_RILOHID_BAD_DOWN_THRESHOLD,
                                          L"Down-threshold value is %.0f but "
                                          L"should be between %.0f and %.0f.",
                                          config.m_dInput3DownThreshold, Dlg::kThresholdMin, Dlg::kThresholdMax));
    if (config.m_dInput3DownThreshold > config.m_dInput3UpThreshold)
        AppendLine(messages, LoadModuleText(IDS_RILOHID_THRESHOLD_ORDER,
                                            L"Up-threshold value should be greater or equal "
                                            L"than Down-threshold value."));
    return messages;
}

BEGIN_MESSAGE_MAP(CRiloHIDRWConfigDlg, CHelpDlg)
    ON_BN_CLICKED(IDC_RILOHID_RW_AUTODETECT, &CRiloHIDRWConfigDlg::OnAutoDetect)
    ON_BN_CLICKED(IDC_RILOHID_RW_TEST, &CRiloHIDRWConfigDlg::OnTest)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CRiloHIDRWConfigDlg::CRiloHIDRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(IDD_RILOHID_RW_CONFIG, pParent), CRWConfigDlg(pDevice) {
    SetHelpIDs(kSetupHelpIDs);
    if (CRWConfig* edited = GetRWConfig()) {
        if (!GetRWOriginalConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"GetRWOriginalConfig()");
            return;
        }
        // Cancel restores this whole copy.
        CSingleLock lock(pDevice->GetLock(), TRUE);
        AssignSetup(*GetRWOriginalConfig(), *edited);
    }
}

CRiloHIDRWConfigDlg::~CRiloHIDRWConfigDlg() = default;

CRiloHIDRWConfig* CRiloHIDRWConfigDlg::GetRiloRWConfig() const {
    return dynamic_cast<CRiloHIDRWConfig*>(GetRWConfig());
}

BOOL CRiloHIDRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    FillBoxList();
    for (CMyNumEdit& filter : m_Filter) filter.SetRange(kFilterMin, kFilterMax, L"Filter Time [ms]");
    m_UpThreshold.SetRange(kThresholdMin, kThresholdMax, L"Up Threshold [mV]");
    m_DownThreshold.SetRange(kThresholdMin, kThresholdMax, L"Down Threshold [mV]");
    UpdateData(FALSE);
    return TRUE;
}

void CRiloHIDRWConfigDlg::FillBoxList() {
    bool listed = false;
    if (CRiloHIDRWConfig* config = GetRiloRWConfig()) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        listed = FillUSBHIDPortCombo(m_PortCombo.GetSafeHwnd(), config->m_USBHIDPipeConfig);
        // Settings without a serial number take the first box attached: it is
        // theirs, and the list shows it chosen.
        if (!listed && config->m_USBHIDPipeConfig.GetAddressKey().IsEmpty() &&
            ::SendMessageW(m_PortCombo.GetSafeHwnd(), CB_GETCOUNT, 0, 0) > 0) {
            ::SendMessageW(m_PortCombo.GetSafeHwnd(), CB_SETCURSEL, 0, 0);
            listed = true;
        }
    }
    m_bOKAllowed = listed;
    KvoSetDlgItemState(this, IDOK, listed || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
}

void CRiloHIDRWConfigDlg::TakeChosenBox(CRiloHIDRWConfig& config) {
    CString key, text;
    // Nothing chosen (no box attached): the configured box stays.
    if (!KvoGetFreePortFromCombo(m_PortCombo.GetSafeHwnd(), kUSBHIDPipeType, key, text)) return;
    CUSBHIDPipeConfig& hid = config.m_USBHIDPipeConfig;
    hid.m_Address.m_strKey = key;
    hid.m_Address.m_strText = text;
    hid.serialno = key;
}

void CRiloHIDRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RILOHID_RW_PORT, m_PortCombo);
    for (int i = 0; i < CRiloHIDRWConfig::INPUTS; ++i) DDX_Control(pDX, kFilterIds[i], m_Filter[i]);
    DDX_Control(pDX, IDC_RILOHID_RW_UP_THRESHOLD, m_UpThreshold);
    DDX_Control(pDX, IDC_RILOHID_RW_DOWN_THRESHOLD, m_DownThreshold);
    CRiloHIDRWConfig* config = GetRiloRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    TakeChosenBox(*config);
    const int signals =
        std::min<int>(CRiloHIDRWConfig::SIGNALS, static_cast<int>(config->m_RILOHID_SignalAuxiliaryConfig.size()));
    for (int i = 0; i < signals; ++i)
        DDX_Text(pDX, kSignalIds[i], config->m_RILOHID_SignalAuxiliaryConfig[i].m_strName);
    for (int i = 0; i < CRiloHIDRWConfig::INPUTS; ++i) {
        DDX_Text(pDX, kInputIds[i], config->m_strDigitalInput[i]);
        DDX_NumEdit(pDX, kFilterIds[i], m_Filter[i], config->m_dInputFilter[i], 0);
    }
    DDX_NumEdit(pDX, IDC_RILOHID_RW_UP_THRESHOLD, m_UpThreshold, config->m_dInput3UpThreshold, 0);
    DDX_NumEdit(pDX, IDC_RILOHID_RW_DOWN_THRESHOLD, m_DownThreshold, config->m_dInput3DownThreshold, 0);
}

void CRiloHIDRWConfigDlg::OnDestroy() {
    CPipeList none;
    KvoReplaceFreePorts(kUSBHIDPipeType, none);
    CHelpDlg::OnDestroy();
}

// ---- AutoDetect and Test
// ------------------------------------------------------------------

void CRiloHIDRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    if (!UpdateData(TRUE)) return;
    FillBoxList();
}

bool CRiloHIDRWConfigDlg::Identify(CString* serial, CString* firmware) {
    // Running communication owns the pipe and keeps it; otherwise the test
    // opens it from the edited settings and closes it again.
    const bool ownPipe = !m_pDevice->IsRunning();
    if (!m_pDevice->OpenPipe()) {
        if (ownPipe) m_pDevice->ClosePipe();
        return false;
    }
    CRiloHIDProtocol protocol(m_pDevice);
    m_pDevice->BeginExchange();
    const bool found = protocol.IdentifyDevice(serial, firmware);
    m_pDevice->EndExchange();
    if (ownPipe) m_pDevice->ClosePipe();
    return found;
}

void CRiloHIDRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    SetDlgItemText(IDC_RILOHID_RW_STATUS, LoadModuleText(IDS_RILOHID_SEARCHING, L"Searching..."));
    if (IsDemoMode()) {
        SetDlgItemText(IDC_RILOHID_RW_STATUS, LoadModuleText(IDS_RILOHID_DEMO_SERIAL, L"DemoSN"));
        return;
    }
    if (CRiloHIDRWConfig* config = GetRiloRWConfig()) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        TakeChosenBox(*config);
    }
    CString serial, firmware;
    if (!Identify(&serial, &firmware)) {
        SetDlgItemText(IDC_RILOHID_RW_STATUS, LoadModuleText(IDS_RILOHID_NOT_FOUND, L"Device not found."));
        return;
    }
    CString text;
    text.Format(LoadModuleText(IDS_RILOHID_TEST_FOUND, L"%s, fw: %s, sn: %s"), kUSBHIDBoxProduct, firmware.GetString(),
                serial.GetString());
    SetDlgItemText(IDC_RILOHID_RW_STATUS, text);
}

// ---- OK and Cancel
// ------------------------------------------------------------------------

void CRiloHIDRWConfigDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    if (!UpdateData(TRUE)) return;
    CString messages;
    if (const CRiloHIDRWConfig* config = GetRiloRWConfig()) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        messages = RiloHIDSetupCheck(*config);
    }
    if (!messages.IsEmpty()) {
        ::MessageBoxW(GetSafeHwnd(), messages, LoadModuleText(IDS_RILOHID_ERROR_CAPTION, L"Error"),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        AssignSetup(*GetRWOriginalConfig(), *GetRWConfig());
    }
    EndDialog(IDOK);
}

void CRiloHIDRWConfigDlg::OnCancel() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        AssignSetup(*GetRWConfig(), *GetRWOriginalConfig());
    }
    CHelpDlg::OnCancel();
}
