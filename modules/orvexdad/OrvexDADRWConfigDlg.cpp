/*
 * Lets the user edit the device's live configuration in place, with a second copy as the way back.
 * The constructor fills that copy, the data exchange moves values between controls and
 * configuration, OK refreshes the copy and Cancel writes it back. Configuration accesses that can
 * meet the device's threads are made under the device lock. The connection test first stores the
 * controls, so it uses the port currently selected, and then runs the identification function
 * given to the constructor.
 */
#include "OrvexDADRWConfigDlg.h"

#include <algorithm>

#include "CtrlApp.h"
#include "Device.h"
#include "ModuleText.h"
#include "OrvexDADRWConfig.h"
#include "SDKFunctions.h"
#include "kvobase.h"
#include "orvexdad_config_ids.h"
#include "stools.h"

namespace {
constexpr LPCTSTR kSource = L"COrvexDADRWConfigDlg";

// The model list by model number; the 0 ends it.
constexpr UINT kModelNameIds[] = {IDS_ORVEXDAD_MODEL_FIRST + COrvexDADRWConfig::MODEL_800,
                                  IDS_ORVEXDAD_MODEL_FIRST + COrvexDADRWConfig::MODEL_400, 0};

// The configuration's own assignment (through the base class's static type
// the base's copy would be taken, which copies only the base fields).
void AssignOrvexDADSetup(CRWConfig& to, const CRWConfig& from) {
    // Both casts are needed to pick the virtual operator= taking a CDataClass, which lands in
    // COrvexDADRWConfig. That override also sets the line rate to 57600 again, and reports a
    // source of another class without copying.
    static_cast<CDataClass&>(to) = static_cast<const CDataClass&>(from);
}
}  // namespace

BEGIN_MESSAGE_MAP(COrvexDADRWConfigDlg, CHelpDlg)
    ON_BN_CLICKED(IDC_ORVEXDAD_RW_TEST, &COrvexDADRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_ORVEXDAD_RW_ENABLE_PDA, &COrvexDADRWConfigDlg::OnEnablePDA)
    ON_NOTIFY(UDN_DELTAPOS, IDC_ORVEXDAD_RW_CHANNELS_SPIN, &COrvexDADRWConfigDlg::OnChannelsSpin)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

COrvexDADRWConfigDlg::COrvexDADRWConfigDlg(CDevice* pDevice, CWnd* pParent, OrvexDADIdentify identify)
    : CHelpDlg(IDD_ORVEXDAD_RW_CONFIG, pParent), CRWConfigDlg(pDevice), m_Identify(std::move(identify)) {
    if (CRWConfig* edited = GetRWConfig()) {
        if (!GetRWOriginalConfig()) {
            KvoAssertFailed(kSource, __LINE__, L"GetRWOriginalConfig()");
            return;
        }
        // Cancel restores this whole copy.
        CSingleLock lock(pDevice->GetLock(), TRUE);
        AssignOrvexDADSetup(*GetRWOriginalConfig(), *edited);
    }
}

COrvexDADRWConfigDlg::~COrvexDADRWConfigDlg() = default;

COrvexDADRWConfig* COrvexDADRWConfigDlg::GetOrvexDADRWConfig() const {
    return dynamic_cast<COrvexDADRWConfig*>(GetRWConfig());
}

BOOL COrvexDADRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    // The base comes first: its initial data exchange attaches m_PortCombo, whose window handle
    // the port filling below needs.
    CHelpDlg::OnInitDialog();
    COrvexDADRWConfig* config = GetOrvexDADRWConfig();
    bool ports = false;
    if (config) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        ports = KvoFillSerialPortCombo(m_PortCombo.GetSafeHwnd(), config->m_SerialPipeConfig) > 0;
    }
    // A line needs a port to be stored; demo mode needs none.
    m_bOKAllowed = ports;
    KvoSetDlgItemState(this, IDOK, ports || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
    FillCombo(GetSafeHwnd(), IDC_ORVEXDAD_RW_MODEL, kModelNameIds, LoadComboText);
    if (HWND spin = ::GetDlgItem(GetSafeHwnd(), IDC_ORVEXDAD_RW_CHANNELS_SPIN)) {
        ::SendMessage(spin, UDM_SETRANGE32, 1, COrvexDADRWConfig::DETECTOR_RECORDS);
        ::SendMessage(spin, UDM_SETPOS32, 0, config ? config->m_nChannels : 1);
    }
    // The model list has its entries only now, so this exchange can select the stored model. It
    // also writes the count label that UpdateChannelControls reads next, and the check box that
    // OnEnablePDA reads.
    UpdateData(FALSE);
    UpdateChannelControls();
    OnEnablePDA();
    return TRUE;
}

void COrvexDADRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // Runs in both directions. In a save pass, a count that is not a number makes MFC abort the
    // exchange by an exception; the lock is then released by its destructor, and values taken
    // before that point stay in the configuration until Cancel restores it.
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ORVEXDAD_RW_PORT, m_PortCombo);
    COrvexDADRWConfig* config = GetOrvexDADRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    // Only the user's choice is taken: a port the computer lacks today is not
    // in the list, and showing the list must not drop it.
    if (pDX->m_bSaveAndValidate) config->m_SerialPipeConfig.m_nPort = KvoGetSerialPortFromCombo(&m_PortCombo);
    // DDX_CBIndex needs an int reference and m_nModel is a long, hence the detour through a local.
    int model = static_cast<int>(config->m_nModel);
    DDX_CBIndex(pDX, IDC_ORVEXDAD_RW_MODEL, model);
    config->m_nModel = model;
    // Limits the loop to records that exist: with two records only the first two name fields are
    // exchanged. The name controls must have consecutive ids.
    const int names = std::min<int>(COrvexDADRWConfig::DETECTOR_RECORDS,
                                    static_cast<int>(config->m_OrvexDAD_DetectorConfig.size()));
    for (int i = 0; i < names; ++i)
        DDX_Text(pDX, IDC_ORVEXDAD_RW_CHANNEL_NAME + i, config->m_OrvexDAD_DetectorConfig[i].m_strName);
    if (!config->m_OrvexDAD_PDADetectorConfig.empty())
        DDX_Text(pDX, IDC_ORVEXDAD_RW_PDA_NAME, config->m_OrvexDAD_PDADetectorConfig[0].m_strName);
    DDX_Text(pDX, IDC_ORVEXDAD_RW_CHANNELS, config->m_nChannels);
    KvoDDXCheck(pDX, IDC_ORVEXDAD_RW_ENABLE_PDA, config->m_bEnablePDA);
    KvoDDXCheck(pDX, IDC_ORVEXDAD_RW_ENABLE_MON_PDA, config->m_bEnableMonPDA);
}

// ---- showing what applies ----------------------------------------------------------

int COrvexDADRWConfigDlg::GetChannelCount() {
    BOOL translated = FALSE;
    const int number = static_cast<int>(GetDlgItemInt(IDC_ORVEXDAD_RW_CHANNELS, &translated, TRUE));
    // A label that is empty or not a number counts as 0, which switches all channel name fields
    // off.
    return translated ? number : 0;
}

void COrvexDADRWConfigDlg::UpdateChannelControls() {
    // A count of 2 turns name fields 0 and 1 on and 2 and 3 off. Only the controls change; names
    // of unused channels stay in the configuration.
    const int used = GetChannelCount();
    for (int i = 0; i < COrvexDADRWConfig::DETECTOR_RECORDS; ++i)
        KvoSetDlgItemState(this, IDC_ORVEXDAD_RW_CHANNEL_NAME + i, i < used, KVO_DLGITEM_MOVE_FOCUS);
}

void COrvexDADRWConfigDlg::OnEnablePDA() {
    const bool pda = IsDlgButtonChecked(IDC_ORVEXDAD_RW_ENABLE_PDA) == BST_CHECKED;
    KvoSetDlgItemState(this, IDC_ORVEXDAD_RW_PDA_NAME, pda, KVO_DLGITEM_MOVE_FOCUS);
    KvoSetDlgItemState(this, IDC_ORVEXDAD_RW_ENABLE_MON_PDA, pda, KVO_DLGITEM_MOVE_FOCUS);
}

// The label, not the spin's position, holds the count.
void COrvexDADRWConfigDlg::OnChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult) {
    const auto* step = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    // Moves by one whatever the size of iDelta and stays within the limits: 4 stays 4 going up, 1
    // stays 1 going down, and an unreadable label (0) becomes 1 going up. The configuration gets
    // the new count only at the next save exchange.
    int n = GetChannelCount();
    if (step->iDelta >= 1 && n < COrvexDADRWConfig::DETECTOR_RECORDS)
        ++n;
    else if (step->iDelta < 0 && n >= 2)
        --n;
    CString text;
    text.Format(L"%d", n);
    SetDlgItemText(IDC_ORVEXDAD_RW_CHANNELS, text);
    UpdateChannelControls();
    *pResult = 0;
}

void COrvexDADRWConfigDlg::OnDestroy() {
    // Must precede the base call, while the combo box window still exists.
    KvoReleaseSerialPortCombo(m_PortCombo.GetSafeHwnd());
    CHelpDlg::OnDestroy();
}

// ---- the connection test ------------------------------------------------------------

CString COrvexDADRWConfigDlg::IdentityText(const OrvexDADSetupIdentity& identity) {
    CString text;
    // The letter is counted on from H, so model 1 gives I: name "ULMARDAD", model 1 and software
    // "1.21" start the line as "ULMARDAD-I, sw: 1.21". GetString is spelled out because the
    // arguments pass through a variable argument list.
    text.Format(L"%s-%c, sw: %s, sn: %s, lamp: %s hr", identity.name.GetString(),
                static_cast<wchar_t>(L'H' + identity.model), identity.software.GetString(),
                identity.serial.GetString(), identity.lampHours.GetString());
    return text;
}

// Expects a device and a configuration, both checked by OnTest. Without an identification function
// it returns false, which the user sees as no device found.
bool COrvexDADRWConfigDlg::Identify(OrvexDADSetupIdentity& identity) {
    if (!m_Identify) return false;
    COrvexDADRWConfig* config = GetOrvexDADRWConfig();
    // Running communication owns the line (the open answers whether it is
    // connected) and keeps it; otherwise the test opens it and closes it.
    const bool ownLine = !m_pDevice->IsRunning();
    if (!m_pDevice->OpenPipe()) return false;
    bool found = false;
    // The first rate that gets an answer ends the search. The rate is written into the live
    // configuration, so a rate added to the list would remain there after the test.
    for (LONG rate : kProbeBaudRates) {
        {
            // The inner block gives the lock back before the exchange starts, so it is not held by
            // this method while the instrument is awaited.
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            config->m_SerialPipeConfig.m_nBaudRate = rate;
        }
        m_pDevice->BeginExchange();
        found = m_Identify(*m_pDevice, identity);
        m_pDevice->EndExchange();
        if (found) break;
    }
    // Reached whether or not the instrument answered, so a line opened only for the test is closed
    // either way.
    if (ownLine) m_pDevice->ClosePipe();
    return found;
}

void COrvexDADRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    // Stores the selected port before the line is opened. Invalid input ends the test here, before
    // the status line changes.
    if (!UpdateData(TRUE)) return;
    if (IsDemoMode()) {
        SetDlgItemText(IDC_ORVEXDAD_RW_STATUS, LoadModuleText(IDS_ORVEXDAD_DEMO_SERIAL, L""));
        return;
    }
    if (!GetOrvexDADRWConfig()) return;
    SetDlgItemText(IDC_ORVEXDAD_RW_STATUS, LoadModuleText(IDS_ORVEXDAD_SEARCHING, L""));
    OrvexDADSetupIdentity identity;
    if (!Identify(identity)) {
        SetDlgItemText(IDC_ORVEXDAD_RW_STATUS, LoadModuleText(IDS_ORVEXDAD_DEVICE_NOT_FOUND, L""));
        return;
    }
    // Below, only the selection in the model list follows the instrument. m_nModel takes it over
    // at the next save exchange, so Cancel still discards it.
    SetDlgItemText(IDC_ORVEXDAD_RW_STATUS, IdentityText(identity));
    // The list offers the models the module knows; another number from the
    // instrument leaves the user's choice.
    if (identity.model >= 0 && identity.model < COrvexDADRWConfig::MODELS)
        SendDlgItemMessage(IDC_ORVEXDAD_RW_MODEL, CB_SETCURSEL, static_cast<WPARAM>(identity.model));
}

// ---- OK and Cancel ------------------------------------------------------------------

void COrvexDADRWConfigDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    // Invalid input keeps the dialog open and leaves the saved copy untouched, so Cancel can still
    // go back.
    if (!UpdateData(TRUE)) return;
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        AssignOrvexDADSetup(*GetRWOriginalConfig(), *GetRWConfig());
    }
    // The controls were already read above; MFC's own OnOK would run the exchange a second time.
    EndDialog(IDOK);
}

void COrvexDADRWConfigDlg::OnCancel() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        // The reverse copy of OnOK. The controls are not read, and values that a connection test
        // already stored are undone as well.
        AssignOrvexDADSetup(*GetRWConfig(), *GetRWOriginalConfig());
    }
    CHelpDlg::OnCancel();
}
