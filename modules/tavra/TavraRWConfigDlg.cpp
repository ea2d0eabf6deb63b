/*
 * Lets the user edit the configuration in place and try the connection with it. The constructor
 * copies the edited configuration into the original as a backup; OnOK repeats that copy with the
 * new values and OnCancel copies back. DoDataExchange moves values between controls and
 * configuration under the device's lock, and the Update methods enable the controls that apply.
 * The connection test and the user-text editor follow one order: stop the device, exchange through
 * its pipe, then restart it if it ran before.
 */
#include "TavraRWConfigDlg.h"

#include <iterator>

#include "CtrlApp.h"
#include "DevSearchList.h"
#include "Device.h"
#include "SDKFunctions.h"
#include "SearchListDlg.h"
#include "SetupConnection.h"
#include "TavraDevice.h"
#include "TavraProtocol.h"
#include "TavraRWConfig.h"
#include "kvobase.h"
#include "setup_ids.h"
#include "subdevices.h"

namespace {

// The connection controls of the template.
constexpr SetupConnectionIds kConnectionIds{IDC_TAVRA_RW_INTERFACE, IDC_TAVRA_RW_COM_LABEL, IDC_TAVRA_RW_COM_PORT,
                                            IDC_TAVRA_RW_IP_LABEL,  IDC_TAVRA_RW_IP_ADDRESS, IDC_TAVRA_RW_PORT_LABEL,
                                            IDC_TAVRA_RW_PORT,      IDC_TAVRA_RW_AUTODETECT};

// These counts match the consecutive control ids of the name fields; DoDataExchange and
// EnableNames address a field as first id plus index.
constexpr int kDetectorNames = 8;
constexpr int kMathNames = 2;

// Context help: the COM-port combo box.
const DWORD kHelpIDs[] = {IDC_TAVRA_RW_COM_PORT, IDH_TAVRA_RW_COM_PORT, 0, 0};

CString ModuleText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// A lamp-state byte of a lamp that is on (igniting, burning, or warming up).
bool LampOn(BYTE state) { return state == 1 || state == 2 || state == 4; }

// The configuration's own assignment (through the base class's static type
// the base's copy would be taken, which copies only the base fields).
void Assign(CRWConfig& to, const CRWConfig& from) {
    static_cast<CDataClass&>(to) = static_cast<const CDataClass&>(from);
}

}  // namespace

// The range goes before the position, since the control forces a position into the range it has at
// that moment. A missing dialog or control is reported and nothing is sent.
void SetSpinRange(CWnd* dialog, int id, int low, int high, int position) {
    HWND hSpin = dialog ? ::GetDlgItem(dialog->GetSafeHwnd(), id) : nullptr;
    if (!hSpin) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 495, L"hSpin");
        return;
    }
    ::SendMessage(hSpin, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    ::SendMessage(hSpin, UDM_SETPOS32, 0, static_cast<LPARAM>(position));
}

const UserSpecDlgLayout CTavraRWConfigDlg::kUserSpecLayout{IDD_TAVRA_USER_SPEC, IDC_TAVRA_USER_SPEC_EDIT,
                                                           L"CTavraRWConfigDlg", 934, 953};

// The spins notify with UDN_DELTAPOS before their position changes, so their handlers work out the
// new count from the label.
BEGIN_MESSAGE_MAP(CTavraRWConfigDlg, CHelpDlg)
    ON_CBN_SELCHANGE(IDC_TAVRA_RW_INTERFACE, &CTavraRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_TAVRA_RW_TEST, &CTavraRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_TAVRA_RW_ENABLE_PDA, &CTavraRWConfigDlg::UpdateCheckDependentControls)
    ON_NOTIFY(UDN_DELTAPOS, IDC_TAVRA_RW_CHANNELS_SPIN, &CTavraRWConfigDlg::OnChannelsSpin)
    ON_NOTIFY(UDN_DELTAPOS, IDC_TAVRA_RW_MATH_SPIN, &CTavraRWConfigDlg::OnMathChannelsSpin)
    ON_BN_CLICKED(IDC_TAVRA_RW_USER_SPEC, &CTavraRWConfigDlg::OnSetUserSpec)
    ON_BN_CLICKED(IDC_TAVRA_RW_AUTODETECT, &CTavraRWConfigDlg::OnAutoDetect)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CTavraRWConfigDlg::CTavraRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(IDD_TAVRA_RW_CONFIG, pParent),
      CRWConfigDlg(pDevice),
      m_Connection(*this, kConnectionIds,
                   {IDS_TAVRA_INTERFACE_SERIAL, IDS_TAVRA_INTERFACE_LAN, IDS_TAVRA_BAD_IP_ADDRESS}) {
    if (CRWConfig* edited = GetRWConfig()) {
        if (!GetRWOriginalConfig()) {
            KvoAssertFailed(L"CTavraRWConfigDlg", 68, L"GetRWOriginalConfig()");
            return;
        }
        // The backup that Cancel restores is a whole copy, the last test's
        // finding and the connection as it is included (a copy through the
        // key tree would hold neither).
        CSingleLock lock(pDevice->GetLock(), TRUE);
        // Runs before any control can change the configuration; OnCancel makes the same copy in
        // the other direction.
        Assign(*GetRWOriginalConfig(), *edited);
    }
    SetHelpIDs(kHelpIDs);
}

CTavraRWConfigDlg::~CTavraRWConfigDlg() = default;

CTavraDevice* CTavraRWConfigDlg::GetTavraDevice() const { return dynamic_cast<CTavraDevice*>(m_pDevice); }

CTavraRWConfig* CTavraRWConfigDlg::GetTavraRWConfig() const { return dynamic_cast<CTavraRWConfig*>(GetRWConfig()); }

BOOL CTavraRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 142, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    CTavraRWConfig* config = GetTavraRWConfig();
    m_Connection.Fill(config ? &config->m_SerialPipeConfig : nullptr);
    if (config) {
        // The limits are the ones Load keeps the counts in: 1 to 8 Detector and 0 to 2
        // MathDetector channels.
        SetSpinRange(this, IDC_TAVRA_RW_CHANNELS_SPIN, 1, 8, config->m_nChannels);
        SetSpinRange(this, IDC_TAVRA_RW_MATH_SPIN, 0, 2, config->m_nMathChannels);
    }
    UpdateData(FALSE);
    UpdateInterfaceControls();
    // This and the next two calls read the count labels and the PDA check box, not the
    // configuration, so they must come after UpdateData(FALSE) has filled them.
    UpdateChannelControls();
    UpdateMathChannelControls();
    UpdateCheckDependentControls();
    return TRUE;
}

void CTavraRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    m_Connection.BindPorts(pDX);
    CTavraRWConfig* config = GetTavraRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    m_Connection.Exchange(pDX, config->m_nInterface, config->m_SerialPipeConfig, config->m_TCPPipeConfig);

    // A step on a spin changes only the label text and reaches the configuration here, when the
    // dialog is read back. If a text is not a number, DDX_Text leaves by an exception and the
    // destructor of CSingleLock releases the lock.
    DDX_Text(pDX, IDC_TAVRA_RW_CHANNELS, config->m_nChannels);
    DDX_Text(pDX, IDC_TAVRA_RW_MATH_CHANNELS, config->m_nMathChannels);
    KvoDDXCheck(pDX, IDC_TAVRA_RW_ENABLE_PDA, config->m_bEnablePDA);
    KvoDDXCheck(pDX, IDC_TAVRA_RW_ENABLE_MON_PDA, config->m_bEnableMonPDA);
    // Only the records the configuration holds (8, 2 and 1 by default).
    for (int i = 0; i < kDetectorNames && i < static_cast<int>(config->m_Tavra_DetectorConfig.size()); ++i)
        DDX_Text(pDX, IDC_TAVRA_RW_CHANNEL_NAME + i, config->m_Tavra_DetectorConfig[i].m_strName);
    for (int i = 0; i < kMathNames && i < static_cast<int>(config->m_Tavra_MathDetectorConfig.size()); ++i)
        DDX_Text(pDX, IDC_TAVRA_RW_MATH_NAME + i, config->m_Tavra_MathDetectorConfig[i].m_strName);
    if (!config->m_Tavra_PDADetectorConfig.empty())
        DDX_Text(pDX, IDC_TAVRA_RW_PDA_NAME, config->m_Tavra_PDADetectorConfig[0].m_strName);
    KvoDDXCheck(pDX, IDC_TAVRA_RW_STOP_LAMPS, config->m_bStopLamps);
}

// ---- showing what applies ----------------------------------------------------------

void CTavraRWConfigDlg::UpdateInterfaceControls() { m_bOKAllowed = m_Connection.UpdateInterfaceControls(); }

// Gives 0 for a text that is not a number, which EnableNames turns into all names disabled.
int CTavraRWConfigDlg::LabelNumber(int id) {
    BOOL translated = FALSE;
    const int number = static_cast<int>(GetDlgItemInt(id, &translated, TRUE));
    return translated ? number : 0;
}

// With count 8 and used 3, fields 0 to 2 are enabled and 3 to 7 disabled.
void CTavraRWConfigDlg::EnableNames(int firstId, int count, int used) {
    for (int i = 0; i < count; ++i) KvoSetDlgItemState(this, firstId + i, i < used, KVO_DLGITEM_MOVE_FOCUS);
}

void CTavraRWConfigDlg::UpdateChannelControls() {
    EnableNames(IDC_TAVRA_RW_CHANNEL_NAME, kDetectorNames, LabelNumber(IDC_TAVRA_RW_CHANNELS));
}

void CTavraRWConfigDlg::UpdateMathChannelControls() {
    EnableNames(IDC_TAVRA_RW_MATH_NAME, kMathNames, LabelNumber(IDC_TAVRA_RW_MATH_CHANNELS));
}

void CTavraRWConfigDlg::UpdateCheckDependentControls() {
    const bool pda = IsDlgButtonChecked(IDC_TAVRA_RW_ENABLE_PDA) == BST_CHECKED;
    KvoSetDlgItemState(this, IDC_TAVRA_RW_PDA_NAME, pda, KVO_DLGITEM_MOVE_FOCUS);
    KvoSetDlgItemState(this, IDC_TAVRA_RW_ENABLE_MON_PDA, pda, KVO_DLGITEM_MOVE_FOCUS);
}

// Moves the count one step per notification, however large iDelta is, and stops at the limits:
// with 1 to 8, a label at 8 stays 8 on +1, and 3 with -5 becomes 2. A delta of 0 rewrites the same
// number.
void CTavraRWConfigDlg::StepLabel(int id, const NMHDR* pNMHDR, int low, int high) {
    const auto* step = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    int n = LabelNumber(id);
    if (step->iDelta >= 1 && n < high)
        ++n;
    else if (step->iDelta < 0 && n > low)
        --n;
    CString text;
    text.Format(L"%d", n);
    SetDlgItemText(id, text);
}

// The labels, not the spins' positions, hold the counts.
void CTavraRWConfigDlg::OnChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult) {
    // The label has to be stepped first, because UpdateChannelControls reads it. The result 0 lets
    // the spin carry out its own move as well.
    StepLabel(IDC_TAVRA_RW_CHANNELS, pNMHDR, 1, 8);
    UpdateChannelControls();
    *pResult = 0;
}

void CTavraRWConfigDlg::OnMathChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult) {
    StepLabel(IDC_TAVRA_RW_MATH_CHANNELS, pNMHDR, 0, 2);
    UpdateMathChannelControls();
    *pResult = 0;
}

void CTavraRWConfigDlg::OnDestroy() {
    // Released while the controls still exist: WM_DESTROY reaches the dialog before its child
    // windows are destroyed.
    m_Connection.Release();
    CHelpDlg::OnDestroy();
}

// ---- the dialog's own exchanges with the instrument ------------------------------

void CTavraRWConfigDlg::RestartDevice(bool restart) { CDetectorSetupConnection::RestartDevice(*m_pDevice, restart); }

void CTavraRWConfigDlg::ShowMessage(UINT textId, const CString& caption) {
    MessageBox(ModuleText(textId), caption, MB_OK);
}

void CTavraRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 292, L"m_pDevice");
        return;
    }
    // The running state is read before the test stops the device, so that the test can put it
    // back.
    TestConnection(m_pDevice->IsRunning());
}

// The parameter tells whether the device is to run when the test ends. Once StopDevice has been
// called, each path leads through RestartDevice; demo mode returns earlier and leaves the device
// untouched.
void CTavraRWConfigDlg::TestConnection(bool restart) {
    // A refused entry has been told; testing the previous address instead
    // of the one shown would mislead.
    if (!m_Connection.ReadControls()) {
        // A search that disconnected the device left it to this test.
        RestartDevice(restart && !m_pDevice->IsRunning());
        return;
    }
    CTavraRWConfig* config = GetTavraRWConfig();
    if (!config) return;
    SetDlgItemText(IDC_TAVRA_RW_TEST_RESULT, ModuleText(IDS_TAVRA_SEARCHING));
    if (IsDemoMode()) {
        SetDlgItemText(IDC_TAVRA_RW_TEST_RESULT, ModuleText(IDS_TAVRA_DEMO_SERIAL));
        return;
    }
    m_Connection.StopDevice(*m_pDevice);
    CString name, model, serial, firmware;
    bool found = false;
    LONG baudRate = 0;
    {
        // The enclosing block ends the protocol object's life before the device is restarted.
        CTavraProtocol protocol(m_pDevice);
        if (config->IsLan()) {
            if (m_pDevice->OpenPipe()) {
                found = protocol.ReadIdentification(&name, &model, &serial, &firmware, nullptr, nullptr, nullptr);
                m_pDevice->ClosePipe();
            }
            if (found) {
                // The lock is held only for the assignment, not during the exchange, so a slow
                // reply does not keep other threads waiting. A failed LAN test leaves the earlier
                // serial number in place.
                CSingleLock lock(m_pDevice->GetLock(), TRUE);
                config->m_strTestSN = serial;
            }
        } else {
            // Each rate tried leaves what it found in the test's serial number.
            auto identify = [&] {
                const bool answered =
                    protocol.ReadIdentification(&name, &model, &serial, &firmware, nullptr, nullptr, nullptr);
                CSingleLock lock(m_pDevice->GetLock(), TRUE);
                // A rate without an answer puts the error text here, so a serial number from an
                // earlier test does not outlive a failed probe.
                config->m_strTestSN = answered ? serial : ModuleText(IDS_TAVRA_SERIAL_ERROR);
                return answered;
            };
            found = m_Connection.ProbeBaudRates(*m_pDevice, config->m_SerialPipeConfig, kProbeBaudRates,
                                                std::size(kProbeBaudRates), identify, baudRate);
        }
    }
    RestartDevice(restart);

    // A find on the serial line adds the rate, for example "(115200bd)"; on the LAN there is none
    // to show.
    CString result;
    if (!found)
        result = ModuleText(IDS_TAVRA_DEVICE_NOT_FOUND);
    else if (config->IsLan())
        result.Format(L"%s-%s, fw: %s, sn: %s", name.GetString(), model.GetString(), firmware.GetString(),
                      serial.GetString());
    else
        result.Format(L"%s-%s, fw: %s, sn: %s  (%ubd)", name.GetString(), model.GetString(), firmware.GetString(),
                      serial.GetString(), static_cast<unsigned>(baudRate));
    SetDlgItemText(IDC_TAVRA_RW_TEST_RESULT, result);
}

void CTavraRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 425, L"m_pDevice");
        return;
    }
    if (IsDemoMode()) {
        OnTest();
        return;
    }
    CDevSearchList list;
    const SearchChoice texts{ModuleText(IDS_TAVRA_SEARCH_RESULT), ModuleText(IDS_TAVRA_NO_DEVICE_FOUND),
                             IDS_TAVRA_SEARCH_COLUMN, IDS_DEVSEARCH_ONLINE};
    // The callback passes on whether the device ran before the search, so TestConnection can
    // restart a device that the search stopped.
    m_Connection.AutoDetect(*m_pDevice, list, kSearchFilter, kInstrumentPort, texts,
                            [this](bool wasRunning) { TestConnection(wasRunning); });
}

void CTavraRWConfigDlg::OnSetUserSpec() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 591, L"m_pDevice");
        return;
    }
    const CString caption = ModuleText(IDS_TAVRA_USER_SPEC_CAPTION);
    CRWUserSpecDlg editor(kUserSpecLayout);
    editor.SetText(caption);
    if (IsDemoMode()) {
        editor.m_strUserSpec = L"Demo text";
        editor.DoModal();
        return;
    }
    // The polling thread must not share the pipe, whether or not a pipe is
    // open now.
    const bool wasRunning = m_Connection.StopDevice(*m_pDevice);
    CTavraProtocol protocol(m_pDevice);
    bool identified = false;
    bool locked = false;
    CString text;
    if (m_pDevice->OpenPipe()) {
        // Only the user's text is wanted here; the other outputs are passed as null.
        identified = protocol.ReadIdentification(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text);
        BYTE lamps[TAVRA_LAMP_STATES_SIZE] = {};
        // One lamp that is on locks the text. A failed read counts as lamps off, since locked then
        // stays false.
        if (identified && protocol.ReadLampStates(lamps)) locked = LampOn(lamps[0]) || LampOn(lamps[1]);
        // The pipe is closed while the editor is open and opened again for writing, but the device
        // stays stopped until the end of the method.
        m_pDevice->ClosePipe();
    }
    if (!identified) {
        ShowMessage(IDS_TAVRA_COMM_PROBLEM, caption);
    } else if (locked) {
        ShowMessage(IDS_TAVRA_USER_SPEC_LOCKED, caption);
    } else {
        editor.m_strUserSpec = text;
        if (editor.DoModal() != 0) {
            // Stays false when the pipe cannot be opened, so that case and a failed write end in
            // the same message.
            bool written = false;
            if (m_pDevice->OpenPipe()) {
                written = protocol.WriteUserSpec(editor.m_strUserSpec);
                m_pDevice->ClosePipe();
            }
            if (!written) ShowMessage(IDS_TAVRA_COMM_PROBLEM, caption);
        }
    }
    RestartDevice(wasRunning);
}

// ---- OK and Cancel ------------------------------------------------------------------

void CTavraRWConfigDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 225, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    if (!m_Connection.ReadControls()) return;
    // The instrument is identified again on every OK.
    OnTest();
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        // Copied after the test so that the original also receives the serial number just found.
        // The test's outcome is not checked: the dialog closes even if no instrument answered.
        Assign(*GetRWOriginalConfig(), *GetRWConfig());
    }
    EndDialog(IDOK);
}

void CTavraRWConfigDlg::OnCancel() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 245, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        // Undoes the changes made to the configuration since the constructor's copy, the test's
        // serial number included.
        Assign(*GetRWConfig(), *GetRWOriginalConfig());
    }
    // Must follow the copy back, so that the device restarts with the restored connection
    // settings.
    m_Connection.RestartAfterCancel(*m_pDevice);
    CHelpDlg::OnCancel();
}
