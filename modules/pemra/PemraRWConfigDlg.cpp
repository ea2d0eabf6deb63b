/*
 * Lets the user edit the collector's connection and label, and talks to the collector while the
 * dialog is open. Test and AutoDetect first bring the controls into the configuration and then
 * identify the collector through a newly opened pipe; OK joins at the second step, its controls
 * being read already. The configuration is shared with the device's threads, so the exchange of
 * controls and the storing of a serial number hold the device's lock. In demo mode no pipe is
 * opened and fixed texts are shown.
 */
#include "PemraRWConfigDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "PemraProtocol.h"
#include "PemraRWConfig.h"
#include "PemraTexts.h"
#include "SDKFunctions.h"
#include "SetupConnection.h"
#include "SetupInstrumentActions.h"
#include "kvobase.h"
#include "pemra_protocol.h"
#include "pemra_setup_ids.h"

namespace {

// The connection controls of the template.
constexpr SetupConnectionIds kConnectionIds{IDC_PEMRA_RW_INTERFACE,  IDC_PEMRA_RW_COM_LABEL, IDC_PEMRA_RW_COM_PORT,
                                            IDC_PEMRA_RW_IP_LABEL,   IDC_PEMRA_RW_IP_ADDRESS, IDC_PEMRA_RW_PORT_LABEL,
                                            IDC_PEMRA_RW_PORT,       IDC_PEMRA_RW_AUTODETECT};

}  // namespace

const SearchListLayout CPemraRWConfigDlg::kSearchListLayout{
    IDD_PEMRA_SEARCH_LIST, IDS_PEMRA_SEARCH_COLUMN, IDS_DEVSEARCH_ONLINE, CPemraRWConfigDlg::kSource, 752, 756, 854,
    nullptr};
const UserSpecDlgLayout CPemraRWConfigDlg::kUserSpecLayout{IDD_PEMRA_USER_SPEC, IDC_PEMRA_USER_SPEC_EDIT,
                                                           CPemraRWConfigDlg::kSource, 934, 953};

BEGIN_MESSAGE_MAP(CPemraRWConfigDlg, CSetupConnectionDlg)
    ON_CBN_SELCHANGE(IDC_PEMRA_RW_INTERFACE, &CPemraRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_PEMRA_RW_TEST, &CPemraRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_PEMRA_RW_USER_SPEC, &CPemraRWConfigDlg::OnSetUserSpec)
    ON_BN_CLICKED(IDC_PEMRA_RW_AUTODETECT, &CPemraRWConfigDlg::OnAutoDetect)
END_MESSAGE_MAP()

// The whole copy Cancel restores keeps the serial number the last test read
// (one through the key tree would lose it).
CPemraRWConfigDlg::CPemraRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CSetupConnectionDlg(IDD_PEMRA_RW_CONFIG, pDevice, pParent, kConnectionIds, IDS_PEMRA_BAD_IP_ADDRESS, kSource,
                          __LINE__) {}

CPemraRWConfigDlg::~CPemraRWConfigDlg() = default;

// Null when the configuration is missing or of another class, so callers check it before use.
CPemraRWConfig* CPemraRWConfigDlg::GetPemraRWConfig() const {
    return dynamic_cast<CPemraRWConfig*>(GetRWConfig());
}

BOOL CPemraRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    CSetupConnectionDlg::OnInitDialog();
    // The port and interface lists are filled before UpdateData(FALSE), because the stored choice
    // can only be selected from entries that exist. UpdateInterfaceControls is then called
    // directly, since a selection made by code sends no CBN_SELCHANGE.
    if (CPemraRWConfig* config = GetPemraRWConfig()) FillSerialPorts(config->m_SerialPipeConfig);
    FillInterfaces(IDS_PEMRA_INTERFACE_SERIAL, IDS_PEMRA_INTERFACE_LAN);
    UpdateData(FALSE);
    UpdateInterfaceControls();
    return TRUE;
}

void CPemraRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CSetupConnectionDlg::DoDataExchange(pDX);
    CPemraRWConfig* config = GetPemraRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    DDXConnection(pDX, config->m_nInterface, config->m_SerialPipeConfig, config->m_TCPPipeConfig);
    // The label is the name of the first collector record; with no record the control is left
    // alone.
    if (!config->m_Pemra_FRCConfig.empty()) DDX_Text(pDX, IDC_PEMRA_RW_LABEL, config->m_Pemra_FRCConfig[0].m_strName);
}

void CPemraRWConfigDlg::ShowMessage(UINT textId, const CString& caption) {
    MessageBox(LoadPemraText(textId), caption, MB_OK);
}

// ---- the dialog's own exchanges with the collector -------------------------------

void CPemraRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    // A refused entry has been told; testing the previous address instead
    // of the one shown would mislead.
    if (!ReadControls()) return;
    TestConnection();
}

// Shared by the Test button and OK. It works on the configuration, not on the controls, so a
// caller must have read the controls first or the previous settings are tested.
void CPemraRWConfigDlg::TestConnection() {
    SetDlgItemText(IDC_PEMRA_RW_TEST_RESULT, LoadPemraText(IDS_PEMRA_SEARCHING));
    if (IsDemoMode()) {
        SetDlgItemText(IDC_PEMRA_RW_TEST_RESULT, LoadPemraText(IDS_PEMRA_DEMO_SERIAL));
        return;
    }
    // Opening builds the pipe afresh from the edited configuration.
    if (m_pDevice->GetPipesCount() != 0) m_pDevice->ClosePipe();
    CString name, model, serial, firmware;
    bool found = false;
    if (m_pDevice->OpenPipe()) {
        CPemraProtocol protocol(m_pDevice);
        // The guard lives only inside this block, so the transaction has ended before the pipe is
        // closed below.
        CDeviceExchangeScope exchange(m_pDevice);
        found = protocol.ReadIdentification(&name, &model, &serial, &firmware, nullptr, nullptr, nullptr);
    }
    // Runs whether or not the pipe opened or the collector answered, so no connection outlasts the
    // test.
    m_pDevice->ClosePipe();

    CString result;
    CPemraRWConfig* config = GetPemraRWConfig();
    if (!found) {
        result = LoadPemraText(IDS_PEMRA_DEVICE_NOT_FOUND);
    } else {
        // Without a configuration the result takes the LAN form, and this 0 is not shown as a baud
        // rate.
        long baudRate = 0;
        bool lan = true;
        if (config) {
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            // Stored only after a successful identification; a failed test leaves the earlier
            // number in place.
            config->m_strSerialNumber = serial;
            lan = config->m_nInterface == CPemraRWConfig::INTERFACE_LAN;
            baudRate = config->m_SerialPipeConfig.m_nBaudRate;
        }
        // A serial connection also shows its speed: name Pemra96, model QX7, firmware 1.15 and
        // number 42 at 115200 give "Pemra96-QX7, fw: 1.15, sn: 42  (115200bd)".
        if (lan)
            result.Format(L"%s-%s, fw: %s, sn: %s", name.GetString(), model.GetString(), firmware.GetString(),
                          serial.GetString());
        else
            result.Format(L"%s-%s, fw: %s, sn: %s  (%ubd)", name.GetString(), model.GetString(), firmware.GetString(),
                          serial.GetString(), static_cast<unsigned>(baudRate));
    }
    SetDlgItemText(IDC_PEMRA_RW_TEST_RESULT, result);
}

void CPemraRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    if (IsDemoMode()) {
        OnTest();
        return;
    }
    // The device's own pipe is given up before the search, which itself connects to the
    // collectors' data port.
    m_pDevice->ClosePipe();
    CString address;
    // Takes the text as it stands in the field, which may not have reached the configuration yet.
    GetDlgItemText(IDC_PEMRA_RW_IP_ADDRESS, address);
    const XPortPickTexts texts{LoadPemraText(IDS_PEMRA_SEARCH_RESULT), LoadPemraText(IDS_PEMRA_NO_DEVICE_FOUND), L""};
    CDevSearch record;
    if (!PickXPortInstrument(this, kSearchListLayout, m_SearchTimes, m_strSearchBroadcast, kSearchFilter,
                             kInstrumentPort, texts, address, record))
        return;
    // Only the control changes here. The configuration takes the address when the controls are
    // next read, either by the test below or by OK.
    SetDlgItemText(IDC_PEMRA_RW_IP_ADDRESS, record.m_strAddress);
    // It took a connection on its data port during the search: identify it.
    if (record.m_nProbeResult == DEVSEARCH_ONLINE) OnTest();
}

void CPemraRWConfigDlg::OnSetUserSpec() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    const CString caption = LoadPemraText(IDS_PEMRA_USER_SPEC_CAPTION);
    CRWUserSpecDlg editor(kUserSpecLayout);
    editor.SetText(caption);
    // The demo text is edited in a local object and dropped on return, so nothing is kept or sent.
    if (IsDemoMode()) {
        editor.m_strUserSpec = L"Demo text";
        editor.DoModal();
        return;
    }
    // The template is given this module's protocol class; the editor carries the text between the
    // collector and the user, and a false result is shown as a communication problem.
    if (!EditInstrumentOwnersText<CPemraProtocol>(m_pDevice, editor)) ShowMessage(IDS_PEMRA_COMM_PROBLEM, caption);
}
