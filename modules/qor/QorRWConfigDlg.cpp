/*
 * Runs the setup dialog directly on the device's live user configuration, with the original
 * configuration as the backup. The constructor fills the backup, DoDataExchange moves values
 * between the controls and the live configuration, OK copies live to backup and Cancel copies
 * backup to live. Test, AutoDetect and OK meet in TestConnection, which reads the controls, stops
 * the device, identifies the instrument, restarts the device and then shows the finding. The
 * device's threads share the configuration, so writes to it take the device lock.
 */
#include "QorRWConfigDlg.h"

#include <algorithm>
#include <iterator>

#include "CtrlApp.h"
#include "DevSearchList.h"
#include "Device.h"
#include "ModuleText.h"
#include "QorDevice.h"
#include "QorModel.h"
#include "QorProtocol.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "SDKFunctions.h"
#include "SearchListDlg.h"
#include "SetupConnection.h"
#include "kvobase.h"
#include "qor_device.h"
#include "qor_setup_ids.h"
#include "qor_texts.h"

namespace {

// The connection controls of the template.
constexpr SetupConnectionIds kConnectionIds{IDC_QOR_RW_INTERFACE, IDC_QOR_RW_COM_LABEL, IDC_QOR_RW_COM_PORT,
                                            IDC_QOR_RW_IP_LABEL,  IDC_QOR_RW_IP_ADDRESS, IDC_QOR_RW_PORT_LABEL,
                                            IDC_QOR_RW_PORT,      IDC_QOR_RW_AUTODETECT};

// The configuration's own assignment (through the base class's static type
// the base's copy would be taken, which copies only the base fields).
void AssignQorSetup(CRWConfig& to, const CRWConfig& from) {
    // With both sides seen as CDataClass the call goes through the virtual operator=, which lands
    // in the override of the object's real class.
    static_cast<CDataClass&>(to) = static_cast<const CDataClass&>(from);
}

// Identification texts the test asks for, by index.
enum { kDevName, kModel, kSerial, kFirmware, kOemName, kIdentityTexts };

}  // namespace

// The Update methods serve directly as click and selection handlers and are also called from
// OnInitDialog, so they work from the state of the controls and take no arguments.
BEGIN_MESSAGE_MAP(CQorRWConfigDlg, CHelpDlg)
    ON_CBN_SELCHANGE(IDC_QOR_RW_INTERFACE, &CQorRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_QOR_RW_TEST, &CQorRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_QOR_RW_AUTODETECT, &CQorRWConfigDlg::OnAutoDetect)
    ON_BN_CLICKED(IDC_QOR_RW_ENABLE_PDA, &CQorRWConfigDlg::UpdateCheckDependentControls)
    ON_NOTIFY(UDN_DELTAPOS, IDC_QOR_RW_CHANNELS_SPIN, &CQorRWConfigDlg::OnChannelsSpin)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CQorRWConfigDlg::CQorRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(IDD_QOR_RW_CONFIG, pParent),
      CRWConfigDlg(pDevice),
      m_Connection(*this, kConnectionIds, {IDS_QOR_INTERFACE_SERIAL, IDS_QOR_INTERFACE_LAN, IDS_QOR_BAD_IP_ADDRESS}) {
    if (CRWConfig* edited = GetRWConfig()) {
        if (!GetRWOriginalConfig()) {
            KvoAssertFailed(L"CQorRWConfigDlg", 61, L"GetRWOriginalConfig()");
            return;
        }
        // The backup that Cancel restores is a whole copy, the last test's
        // finding and the connection as it is included.
        CSingleLock lock(pDevice->GetLock(), TRUE);
        // The target comes first: live configuration into backup. OnCancel makes the same call
        // with the two swapped.
        AssignQorSetup(*GetRWOriginalConfig(), *edited);
    }
}

CQorRWConfigDlg::~CQorRWConfigDlg() = default;

// Null for a missing device and for a device of another class; TestConnection checks this before
// it goes on to Identify and ShowIdentity.
CQorDevice* CQorRWConfigDlg::GetQorDevice() const { return dynamic_cast<CQorDevice*>(m_pDevice); }

CQorRWConfig* CQorRWConfigDlg::GetQorRWConfig() const { return dynamic_cast<CQorRWConfig*>(GetRWConfig()); }

BOOL CQorRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CQorRWConfigDlg", 121, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    CQorRWConfig* config = GetQorRWConfig();
    // The connection controls are filled before UpdateData puts the values in. The three Update
    // calls come last because they read the channel label and the check boxes, which hold the
    // configuration's values only after that exchange.
    m_Connection.Fill(config ? &config->m_SerialPipeConfig : nullptr);
    if (HWND spin = ::GetDlgItem(GetSafeHwnd(), IDC_QOR_RW_CHANNELS_SPIN)) {
        ::SendMessage(spin, UDM_SETRANGE32, 1, CQorRWConfig::DETECTOR_RECORDS);
        ::SendMessage(spin, UDM_SETPOS32, 0, config ? config->m_nChannels : 1);
    }
    UpdateData(FALSE);
    UpdateInterfaceControls();
    UpdateChannelControls();
    UpdateCheckDependentControls();
    // TRUE leaves it to Windows to set the focus to the first control.
    return TRUE;
}

void CQorRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    m_Connection.BindPorts(pDX);
    CQorRWConfig* config = GetQorRWConfig();
    // Without a Qor configuration only the ports are bound, and the other controls keep what the
    // template gave them.
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    LONG interfaceIndex = config->m_nInterface;
    m_Connection.Exchange(pDX, interfaceIndex, config->m_SerialPipeConfig, config->m_TCPPipeConfig);
    config->m_nInterface = interfaceIndex;

    // When saving, DDX_Text throws on text that is no number. The lock is then released by
    // unwinding, but values exchanged before that point stay in the live configuration until
    // Cancel restores the backup.
    DDX_Text(pDX, IDC_QOR_RW_CHANNELS, config->m_nChannels);
    // The available count is read back from its label too, so whatever a test writes there,
    // including the 0 after a failed one, reaches the configuration with the next saving exchange.
    DDX_Text(pDX, IDC_QOR_RW_AVAIL_CHANNELS, config->m_nAvailChannels);
    KvoDDXCheck(pDX, IDC_QOR_RW_ENABLE_PDA, config->m_bEnablePDA);
    KvoDDXCheck(pDX, IDC_QOR_RW_ENABLE_MON_PDA, config->m_bEnableMonPDA);
    // The name fields have consecutive control ids, one per possible Detector record. Fewer
    // records than fields leave the remaining fields unbound; more records than fields are cut off
    // at four.
    const int names = std::min<int>(CQorRWConfig::DETECTOR_RECORDS, static_cast<int>(config->m_Qor_DetectorConfig.size()));
    for (int i = 0; i < names; ++i)
        DDX_Text(pDX, IDC_QOR_RW_CHANNEL_NAME + i, config->m_Qor_DetectorConfig[i].m_strName);
    if (!config->m_Qor_PDADetectorConfig.empty())
        DDX_Text(pDX, IDC_QOR_RW_PDA_NAME, config->m_Qor_PDADetectorConfig[0].m_strName);
    KvoDDXCheck(pDX, IDC_QOR_RW_STOP_LAMPS, config->m_bStopLamps);
    KvoDDXCheck(pDX, IDC_QOR_RW_USE_DID, config->m_bUseDID);
}

// ---- showing what applies ----------------------------------------------------------

void CQorRWConfigDlg::UpdateInterfaceControls() { m_bOKAllowed = m_Connection.UpdateInterfaceControls(); }

// A label that holds no number counts as 0, which makes UpdateChannelControls disable all the name
// fields.
int CQorRWConfigDlg::GetChannelCount() {
    if (!GetDlgItem(IDC_QOR_RW_CHANNELS)) return 2;
    BOOL translated = FALSE;
    const int number = static_cast<int>(GetDlgItemInt(IDC_QOR_RW_CHANNELS, &translated, TRUE));
    return translated ? number : 0;
}

void CQorRWConfigDlg::UpdateChannelControls() {
    const int used = GetChannelCount();
    // With 2 channels in use the fields 0 and 1 are enabled, 2 and 3 disabled.
    for (int i = 0; i < CQorRWConfig::DETECTOR_RECORDS; ++i)
        KvoSetDlgItemState(this, IDC_QOR_RW_CHANNEL_NAME + i, i < used, KVO_DLGITEM_MOVE_FOCUS);
}

void CQorRWConfigDlg::SetChannelCount(int count) {
    CString text;
    text.Format(L"%d", count);
    SetDlgItemText(IDC_QOR_RW_CHANNELS, text);
    UpdateChannelControls();
    // The spin's own position follows the label here, because this change did not come from the
    // spin.
    if (HWND spin = ::GetDlgItem(GetSafeHwnd(), IDC_QOR_RW_CHANNELS_SPIN))
        ::SendMessage(spin, UDM_SETPOS32, 0, static_cast<LPARAM>(count));
}

void CQorRWConfigDlg::UpdateCheckDependentControls() {
    // The button is asked, not the configuration: a click changes the control at once, the
    // configuration only with the next exchange.
    const bool pda = IsDlgButtonChecked(IDC_QOR_RW_ENABLE_PDA) == BST_CHECKED;
    KvoSetDlgItemState(this, IDC_QOR_RW_PDA_NAME, pda, KVO_DLGITEM_MOVE_FOCUS);
    KvoSetDlgItemState(this, IDC_QOR_RW_ENABLE_MON_PDA, pda, KVO_DLGITEM_MOVE_FOCUS);
}

// The label, not the spin's position, holds the count.
void CQorRWConfigDlg::OnChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult) {
    // The sign of iDelta gives the direction and its size is ignored, so an accelerated step of 5
    // still changes the count by one. At 4 an upward step and at 1 a downward step leave the count
    // as it is.
    const auto* step = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    int n = GetChannelCount();
    if (step->iDelta >= 1 && n < CQorRWConfig::DETECTOR_RECORDS)
        ++n;
    else if (step->iDelta < 0 && n >= 2)
        --n;
    CString text;
    text.Format(L"%d", n);
    SetDlgItemText(IDC_QOR_RW_CHANNELS, text);
    UpdateChannelControls();
    *pResult = 0;
}

void CQorRWConfigDlg::OnDestroy() {
    // Released ahead of the base class's handling, while the child windows still exist.
    m_Connection.Release();
    CHelpDlg::OnDestroy();
}

// ---- the dialog's own exchanges with the instrument ------------------------------

void CQorRWConfigDlg::RestartDevice(bool restart) { CDetectorSetupConnection::RestartDevice(*m_pDevice, restart); }

// The result matters to OnOK alone, which keeps the dialog open on false; here the user has the
// result text.
void CQorRWConfigDlg::OnTest() { TestDevice(); }

bool CQorRWConfigDlg::TestDevice() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CQorRWConfigDlg", 262, L"m_pDevice");
        return false;
    }
    // The running state is taken before the test stops the device; asked later, it would no longer
    // tell whether to restart.
    return TestConnection(m_pDevice->IsRunning());
}

// Relies on TestConnection having checked the configuration and stopped the device, since the
// protocol made here uses the device's pipe. On a serial line the lambda is handed to the baud
// rate probe; over LAN it runs once and baudRate keeps the caller's value.
bool CQorRWConfigDlg::Identify(CString* texts, LONG& baudRate) {
    CQorRWConfig* config = GetQorRWConfig();
    CQorProtocol protocol(m_pDevice);
    auto identify = [&] {
        return protocol.ReadIdentification(&texts[kDevName], &texts[kModel], &texts[kSerial], &texts[kFirmware],
                                           &texts[kOemName], nullptr, nullptr);
    };
    if (!config->IsLan())
        return m_Connection.ProbeBaudRates(*m_pDevice, config->m_SerialPipeConfig, kProbeBaudRates,
                                           std::size(kProbeBaudRates), identify, baudRate);
    bool found = false;
    if (m_pDevice->OpenPipe()) {
        found = identify();
        // Closed whether or not the instrument answered, but only after a successful open.
        m_pDevice->ClosePipe();
    }
    return found;
}

bool CQorRWConfigDlg::TestConnection(bool restart) {
    // A refused entry has been told; testing the previous address instead
    // of the one shown would mislead. A search that disconnected the device
    // left its restart to this test.
    CQorRWConfig* config = GetQorRWConfig();
    CQorROConfig* ro = GetQorDevice() ? GetQorDevice()->GetROConfig() : nullptr;
    const bool read = m_Connection.ReadControls();
    if (!read || !config || !ro) {
        // Nothing has been stopped by this call yet, so a restart is due only when the caller
        // wants it and the device is not running. The result is that of reading the controls: a
        // missing configuration alone does not hold OK back.
        RestartDevice(restart && !m_pDevice->IsRunning());
        return read;
    }
    SetDlgItemText(IDC_QOR_RW_TEST_RESULT, LoadModuleText(IDS_QOR_SEARCHING, L""));
    // Demo mode ends here, before the device is stopped, so there is no restart to make up for.
    if (IsDemoMode()) {
        SetDlgItemText(IDC_QOR_RW_TEST_RESULT, LoadModuleText(IDS_QOR_DEMO_SERIAL, L""));
        return true;
    }
    m_Connection.StopDevice(*m_pDevice);
    CString texts[kIdentityTexts];
    LONG baudRate = 0;
    const bool found = Identify(texts, baudRate);
    // Restarted on success and failure alike, before the result is evaluated. The device's threads
    // may be running again from here on, hence the locks around the writes below.
    RestartDevice(restart);

    if (!found) {
        SetDlgItemText(IDC_QOR_RW_TEST_RESULT, LoadModuleText(IDS_QOR_DEVICE_NOT_FOUND, L""));
        SetDlgItemText(IDC_QOR_RW_AVAIL_CHANNELS, L"0");
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        config->m_strTestSN = LoadModuleText(IDS_QOR_SERIAL_ERROR, L"");
        // An instrument that does not answer is no refusal: true lets OK store the settings and
        // close the dialog.
        return true;
    }
    ShowIdentity(texts, baudRate);
    return true;
}

// Needs the configuration, the device and its read-only configuration to exist, which
// TestConnection has checked. It stores the finding in the configuration but applies the model's
// limits to the controls only; OnOK applies them to the configuration.
void CQorRWConfigDlg::ShowIdentity(const CString* texts, LONG baudRate) {
    CQorRWConfig* config = GetQorRWConfig();
    CString result;
    if (config->IsLan())
        result.Format(L"%s-%s, fw: %s, sn: %s", texts[kOemName].GetString(), texts[kModel].GetString(),
                      texts[kFirmware].GetString(), texts[kSerial].GetString());
    else
        result.Format(L"%s-%s, fw: %s, sn: %s  (%ubd)", texts[kOemName].GetString(), texts[kModel].GetString(),
                      texts[kFirmware].GetString(), texts[kSerial].GetString(), static_cast<unsigned>(baudRate));
    SetDlgItemText(IDC_QOR_RW_TEST_RESULT, result);

    const int available = GetModelChannelCount(texts[kDevName], texts[kModel]);
    const bool pda = IsPdaModel(texts[kDevName], texts[kModel]);
    {
        // The lock covers just the writes to the two configurations; the controls are updated
        // after it is released.
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        config->m_nAvailChannels = available;
        config->m_bIsPDA = pda;
        config->m_strTestSN = texts[kSerial];
        GetQorDevice()->GetROConfig()->SetNames(texts[kDevName], texts[kModel], texts[kOemName]);
    }
    // An available count of 0 sets no limit and leaves the user's count alone. With 4 in use and 2
    // available, the label and the spin go to 2.
    if (available > 0 && GetChannelCount() > available) SetChannelCount(available);
    if (!pda && IsDlgButtonChecked(IDC_QOR_RW_ENABLE_PDA) == BST_CHECKED) {
        CheckDlgButton(IDC_QOR_RW_ENABLE_PDA, BST_UNCHECKED);
        // CheckDlgButton sends no click notification, so the dependent controls have to be updated
        // by hand.
        UpdateCheckDependentControls();
    }
    CString count;
    count.Format(L"%d", available);
    SetDlgItemText(IDC_QOR_RW_AVAIL_CHANNELS, count);
}

void CQorRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CQorRWConfigDlg", 331, L"m_pDevice");
        return;
    }
    if (IsDemoMode()) {
        // In demo mode no search is made; the test merely shows its demo text.
        OnTest();
        return;
    }
    CDevSearchList list(kDevSearchQor);
    const SearchChoice texts{LoadModuleText(IDS_QOR_SEARCH_RESULT, L""), LoadModuleText(IDS_QOR_NO_DEVICE_FOUND, L""),
                             IDS_QOR_SEARCH_HEADINGS, IDS_QOR_SEARCH_NOTES};
    // The callback gets the running state from before the search. The search may have stopped the
    // device, so asking IsRunning at that point could lose the restart.
    m_Connection.AutoDetect(*m_pDevice, list, kSearchFilter, kInstrumentPort, texts,
                            [this](bool wasRunning) { TestConnection(wasRunning); });
}

// ---- OK and Cancel ------------------------------------------------------------------

void CQorRWConfigDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(L"CQorRWConfigDlg", 180, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    // The instrument is identified again on every OK; the test reads the
    // controls first, and controls it refuses keep the dialog open.
    if (!TestDevice()) return;
    CQorRWConfig* config = GetQorRWConfig();
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        if (config) {
            // The configuration's count was read before the test, and ShowIdentity has since
            // lowered only the label. With 4 stored and 2 available, the 4 becomes 2 here; an
            // available count of 0 changes nothing.
            if (config->m_nAvailChannels > 0 && config->m_nChannels > config->m_nAvailChannels)
                config->m_nChannels = config->m_nAvailChannels;
            // Same reason: ShowIdentity may have cleared the check box after the configuration was
            // read.
            if (!config->m_bIsPDA) config->m_bEnablePDA = false;
            // The inputs are the serial line's; a LAN connection has none.
            if (config->IsLan()) config->m_bUseDID = false;
        }
        // Copied after the corrections, so that the backup matches what the device goes on using.
        AssignQorSetup(*GetRWOriginalConfig(), *GetRWConfig());
    }
    // The dialog is ended directly, without the base class's OnOK; the controls have already been
    // read by the test.
    EndDialog(IDOK);
}

void CQorRWConfigDlg::OnCancel() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(L"CQorRWConfigDlg", 205, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        // This also takes back what tests stored in the live configuration, such as the serial
        // number and the available channels. The names that ShowIdentity put into the read-only
        // configuration are not part of this copy.
        AssignQorSetup(*GetRWConfig(), *GetRWOriginalConfig());
    }
    // Comes after the restore, so that a device started here opens its pipe with the restored
    // settings.
    m_Connection.RestartAfterCancel(*m_pDevice);
    CHelpDlg::OnCancel();
}
