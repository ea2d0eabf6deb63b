/*
 * Edits the device's own configuration through the dialog's controls and talks to the pump when a
 * button asks for it. DoDataExchange carries values both ways under the device lock. OnTest reads
 * the controls first, because the pipe is built from the configuration, then stores the pump's
 * answers there and shows them. OnAutoDetect works the other way round: it puts the picked
 * instrument into the controls and leaves the configuration to a later exchange.
 */
#include "GantuRWConfigDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "GantuProtocol.h"
#include "GantuRWConfig.h"
#include "SDKFunctions.h"
#include "SetupConnection.h"
#include "SetupInstrumentActions.h"
#include "kvobase.h"
#include "gantu_config.h"
#include "gantu_setup_ids.h"

namespace {

// The connection controls of the template.
constexpr SetupConnectionIds kConnectionIds{IDC_GANTU_RW_INTERFACE, IDC_GANTU_RW_COM_LABEL, IDC_GANTU_RW_COM_PORT,
                                            IDC_GANTU_RW_IP_LABEL,  IDC_GANTU_RW_IP_ADDRESS, IDC_GANTU_RW_PORT_LABEL,
                                            IDC_GANTU_RW_PORT,      IDC_GANTU_RW_AUTODETECT};

// An id without a string resource gives an empty text, since LoadString then leaves the string as
// it was.
CString GantuSetupText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

}  // namespace

const SearchListLayout CGantuRWConfigDlg::kSearchListLayout{
    IDD_GANTU_SEARCH_LIST, IDS_GANTU_SEARCH_COLUMN, IDS_GANTU_SEARCH_NOTE, L"CGantuRWConfigDlg", 603, 607, 854,
    &CGantuProtocol::OemSearchName};
const UserSpecDlgLayout CGantuRWConfigDlg::kUserSpecLayout{IDD_GANTU_USER_SPEC, IDC_GANTU_USER_SPEC_EDIT,
                                                           L"CGantuRWConfigDlg", 934, 953};

BEGIN_MESSAGE_MAP(CGantuRWConfigDlg, CSetupConnectionDlg)
    ON_CBN_SELCHANGE(IDC_GANTU_RW_INTERFACE, &CGantuRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_GANTU_RW_TEST, &CGantuRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_GANTU_RW_USER_SPEC, &CGantuRWConfigDlg::OnSetUserSpec)
    ON_BN_CLICKED(IDC_GANTU_RW_AUTODETECT, &CGantuRWConfigDlg::OnAutoDetect)
    ON_BN_CLICKED(IDC_GANTU_RW_AUX_PUMP, &CGantuRWConfigDlg::OnAuxPump)
END_MESSAGE_MAP()

CGantuRWConfigDlg::CGantuRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CSetupConnectionDlg(IDD_GANTU_RW_CONFIG, pDevice, pParent, kConnectionIds, IDS_GANTU_BAD_IP_ADDRESS) {}

CGantuRWConfigDlg::~CGantuRWConfigDlg() = default;

// Null when the device has no user configuration or one of another class, so callers test the
// result before using it.
CGantuRWConfig* CGantuRWConfigDlg::GetGantuRWConfig() const { return dynamic_cast<CGantuRWConfig*>(GetRWConfig()); }

BOOL CGantuRWConfigDlg::OnInitDialog() {
    // FALSE from OnInitDialog only concerns the keyboard focus and does not close the dialog, so
    // the button handlers that use the device test m_pDevice again.
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    CSetupConnectionDlg::OnInitDialog();
    if (CGantuRWConfig* config = GetGantuRWConfig()) FillSerialPorts(config->m_SerialPipeConfig);
    SendDlgItemMessage(IDC_GANTU_RW_INTERFACE, CB_RESETCONTENT);
    // The entries are added in the order of the enum: index 0 is INTERFACE_SERIAL and index 1
    // INTERFACE_LAN. OnAutoDetect selects by these values, so the order must not change.
    for (UINT id : {IDS_GANTU_INTERFACE_SERIAL, IDS_GANTU_INTERFACE_LAN}) {
        const CString item = GantuSetupText(id);
        SendDlgItemMessage(IDC_GANTU_RW_INTERFACE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
    }
    SendDlgItemMessage(IDC_GANTU_RW_CYCLES, CB_RESETCONTENT);
    for (UINT i = 0; i < IDS_GANTU_CYCLES_COUNT; ++i) {
        const CString item = GantuSetupText(IDS_GANTU_CYCLES_FIRST + i);
        SendDlgItemMessage(IDC_GANTU_RW_CYCLES, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
    }
    SendDlgItemMessage(IDC_GANTU_RW_COMPONENTS_SPIN, UDM_SETRANGE32, 1, CGantuRWConfig::MAX_CHANNELS);
    // The lists have to be filled before this, because the exchange selects their entries by
    // index. OnAuxPump comes after it since it reads the check box set here.
    UpdateData(FALSE);
    UpdateInterfaceControls();
    OnAuxPump();
    return TRUE;
}

void CGantuRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CSetupConnectionDlg::DoDataExchange(pDX);
    CGantuRWConfig* config = GetGantuRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    DDXConnection(pDX, config->m_nInterface, config->m_SerialPipeConfig, config->m_TCPPipeConfig);
    DDX_Text(pDX, IDC_GANTU_RW_COMPONENTS, config->m_nLCCount);
    // A typed 0 becomes 1 and a typed 9 becomes 4. Limited to saving, so that merely showing the
    // dialog does not alter the stored count.
    if (pDX->m_bSaveAndValidate) config->m_nLCCount = config->GetChannelCount();
    int cycles = static_cast<int>(config->m_nGradCycles);
    DDX_CBIndex(pDX, IDC_GANTU_RW_CYCLES, cycles);
    // Keeps an index the list does not have. A stored 7 shows as no selection and is not written
    // back; on saving, the empty selection reads as -1, fails the test as well, and the 7
    // survives.
    if (cycles >= 0 && cycles < CGantuRWConfig::CYCLES_ENTRIES) config->m_nGradCycles = cycles;
    DDX_Text(pDX, IDC_GANTU_RW_PUMP_NAME, config->m_strPumpName);
    for (auto [id, value] : {std::pair{IDC_GANTU_RW_AUX_PUMP, &config->m_bAuxPump},
                             std::pair{IDC_GANTU_RW_AUX_MONITOR, &config->m_bAuxMonitor},
                             std::pair{IDC_GANTU_RW_KEEP_RUNNING, &config->m_bKeepRunningOnClose}}) {
        // DDX_Check works on an int and treats values outside 0 to 2 as unchecked, so a stored 5
        // is turned into 1 first. The result is written back in both directions, which means the 5
        // becomes 1 as soon as the dialog shows it.
        int checked = *value ? 1 : 0;
        DDX_Check(pDX, id, checked);
        *value = checked;
    }
}

void CGantuRWConfigDlg::OnAuxPump() {
    // The auxiliary pump is watched on the monitor or not at all.
    const bool auxPump = IsDlgButtonChecked(IDC_GANTU_RW_AUX_PUMP) != 0;
    // The tick is only set here. Clearing the auxiliary pump unlocks the monitor box and leaves
    // its tick for the user to change.
    if (auxPump) CheckDlgButton(IDC_GANTU_RW_AUX_MONITOR, BST_CHECKED);
    KvoSetDlgItemState(this, IDC_GANTU_RW_AUX_MONITOR, !auxPump, 0);
}

void CGantuRWConfigDlg::ShowMessage(UINT textId, UINT captionId) {
    MessageBox(GantuSetupText(textId), GantuSetupText(captionId), MB_OK);
}

// ---- the dialog's own exchanges with the pump ------------------------------------------------

void CGantuRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    // A refused entry has been told; testing the previous address instead
    // of the one shown would mislead.
    if (!ReadControls()) return;
    SetDlgItemText(IDC_GANTU_RW_TEST_RESULT, GantuSetupText(IDS_GANTU_SEARCHING));
    // Demo mode ends here, before the pipe is touched, but after ReadControls has taken over the
    // entries.
    if (IsDemoMode()) {
        SetDlgItemText(IDC_GANTU_RW_TEST_RESULT, GantuSetupText(IDS_GANTU_DEMO_SERIAL));
        return;
    }
    // Opening builds the pipe afresh from the edited configuration.
    if (m_pDevice->GetPipesCount() != 0) m_pDevice->ClosePipe();
    CString model, modelCode, serial, firmware;
    int channels = 0, cycles = 0;
    bool found = false;
    if (m_pDevice->OpenPipe()) {
        CGantuProtocol protocol(m_pDevice);
        // Ends with this block, so the transaction guard is released before ClosePipe below.
        CDeviceExchangeScope exchange(m_pDevice);
        found = protocol.Identify(&model, &modelCode, &serial, &firmware, nullptr, nullptr, nullptr);
        // The gradient configuration is a second, separate answer: if it fails, found stays true,
        // the pump is still shown as identified, and the count and cycles keep the user's values.
        if (found && protocol.ReadGradientConfig(&channels, &cycles)) {
            CGantuRWConfig* config = GetGantuRWConfig();
            // Taken only after the exchanges, so threads waiting for the configuration are not
            // held up while the pump answers.
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            if (config) {
                config->m_nLCCount = channels;
                config->m_nGradCycles = cycles;
            }
        }
    }
    // Runs whether or not the pump was identified, and after a failed OpenPipe too.
    m_pDevice->ClosePipe();

    CString result;
    if (found) {
        // Shows the channel count and cycles just read. It rewrites the other controls too, which
        // loses no input because ReadControls has already stored it.
        UpdateData(FALSE);
        result.Format(L"%s-%s, fw: %s, sn: %s", model.GetString(), modelCode.GetString(), firmware.GetString(),
                      serial.GetString());
    } else {
        result = GantuSetupText(IDS_GANTU_DEVICE_NOT_FOUND);
    }
    SetDlgItemText(IDC_GANTU_RW_TEST_RESULT, result);
}

void CGantuRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    CDevSearchRecords list;
    {
        // The inner block restores the normal cursor before the message or the result list
        // appears.
        CWaitCursor wait;
        CGantuRWConfigDlgSearch search(m_SearchXPort, m_SearchDalve, m_dwSearchWaitMs);
        search.Run(list);
    }
    if (list.IsEmpty()) {
        ShowMessage(IDS_GANTU_NO_DEVICE_FOUND, IDS_GANTU_SEARCH_RESULT);
        return;
    }
    CString address;
    // Read from the control, not the configuration, so an address typed but not yet saved decides
    // which entry is preselected.
    GetDlgItemText(IDC_GANTU_RW_IP_ADDRESS, address);
    CSearchListDlg choice(kSearchListLayout);
    choice.SetList(&list);
    choice.SetInfoText(GantuSetupText(IDS_GANTU_SEARCH_RESULT));
    choice.SetVendorText(m_pDevice->GetTitle(GANTU_OEM_VENDOR_TEXT));
    choice.SetSelectedIndex(FindDevSearchByIp(list, address));
    // The dialog's result serves as the index into the list, and without a matching record the
    // controls stay unchanged. The pointer leads into list, which must stay intact until the
    // address has been copied to its control.
    const CDevSearch* picked = GetDevSearchAt(list, static_cast<int>(choice.DoModal()));
    if (!picked) return;
    SendDlgItemMessage(IDC_GANTU_RW_INTERFACE, CB_SETCURSEL,
                       picked->m_nFound == 1 ? CGantuRWConfig::INTERFACE_LAN : CGantuRWConfig::INTERFACE_SERIAL);
    // Needed because CB_SETCURSEL sends no CBN_SELCHANGE, so the handler in the message map would
    // not run by itself.
    UpdateInterfaceControls();
    SetDlgItemText(IDC_GANTU_RW_IP_ADDRESS, picked->m_strAddress);
    CString port;
    // The port is the fixed 10001, equal to the port the search probes, and it is filled in even
    // when the serial interface was selected.
    port.Format(L"%ld", CGantuRWConfig::kTcpPort);
    SetDlgItemText(IDC_GANTU_RW_PORT, port);
}

void CGantuRWConfigDlg::OnSetUserSpec() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    CRWUserSpecDlg editor(kUserSpecLayout);
    editor.SetText(GantuSetupText(IDS_GANTU_USER_SPEC_CAPTION));
    // In demo mode the editor opens without a text from the pump, and what the user enters is
    // dropped.
    if (IsDemoMode()) {
        editor.DoModal();
        return;
    }
    if (!EditInstrumentOwnersText<COwnersTextByIdentify<CGantuProtocol>>(m_pDevice, editor))
        ShowMessage(IDS_GANTU_COMM_PROBLEM, IDS_GANTU_USER_SPEC_CAPTION);
}

// ---- OK ----------------------------------------------------------------------------

void CGantuRWConfigDlg::BeforeConfirm() {
    // The names are built from the pump's name and the channel count, so both must already hold
    // the dialog's values when this runs.
    if (CGantuRWConfig* config = GetGantuRWConfig()) config->NameChannels();
}
