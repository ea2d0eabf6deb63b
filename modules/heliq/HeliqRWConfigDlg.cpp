/*
 * Runs the setup dialog over the device's own configuration: fills the lists, moves values between
 * controls and configuration, and starts the three exchanges the user can ask for. The shared
 * setup code does the connection work; this class supplies the Heliq protocol, control ids, texts
 * and layouts. The connection test first reads the controls into the configuration, so it uses the
 * address on show. The LAN search gets that same test as its follow-up step.
 */
#include "HeliqRWConfigDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "HeliqProtocol.h"
#include "HeliqRWConfig.h"
#include "SDKFunctions.h"
#include "SetupConnection.h"
#include "SetupInstrumentActions.h"
#include "kvobase.h"
#include "heliq_setup_ids.h"
#include "heliq_texts.h"

namespace {

// The connection controls of the template.
constexpr SetupConnectionIds kConnectionIds{IDC_HELIQ_RW_INTERFACE, IDC_HELIQ_RW_COM_LABEL, IDC_HELIQ_RW_COM_PORT,
                                            IDC_HELIQ_RW_IP_LABEL,  IDC_HELIQ_RW_IP_ADDRESS, IDC_HELIQ_RW_PORT_LABEL,
                                            IDC_HELIQ_RW_PORT,      IDC_HELIQ_RW_AUTODETECT};

CString HeliqSetupText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The search list's name of a thermostat under the station's vendor text:
// the partner's editions go by the partner's names.
CString HeliqSearchName(const CString& name, const CString& vendor) {
    // The name is returned unchanged when it is shorter than three characters or the partner rule
    // does not apply.
    CString shown = name;
    const int length = name.GetLength();
    // The marker sits in the two characters before the name's last one,
    // where the model code of the identification carries it in front.
    if (length >= 3) {
        CString partnerName;
        // For a seven-character name "ABCDEFG" the rule is asked about "EF", and on a match the
        // list shows the partner's name followed by "DEFG". The partner's text thus replaces
        // everything before the last four characters.
        if (CHeliqProtocol::ApplyOemModelRule(vendor, name.Mid(length - 3, 2), partnerName))
            shown = partnerName + name.Right(4);
    }
    return shown;
}

}  // namespace

const SearchListLayout CHeliqRWConfigDlg::kSearchListLayout{IDD_HELIQ_SEARCH_LIST,
                                                            IDS_HELIQ_SEARCH_COLUMN,
                                                            IDS_HELIQ_SEARCH_NOTE,
                                                            CHeliqRWConfigDlg::kSource,
                                                            603,
                                                            607,
                                                            854,
                                                            &HeliqSearchName,
                                                            true};
const UserSpecDlgLayout CHeliqRWConfigDlg::kUserSpecLayout{IDD_HELIQ_USER_SPEC, IDC_HELIQ_USER_SPEC_EDIT,
                                                           CHeliqRWConfigDlg::kSource, 934, 953};

BEGIN_MESSAGE_MAP(CHeliqRWConfigDlg, CSetupConnectionDlg)
    ON_CBN_SELCHANGE(IDC_HELIQ_RW_INTERFACE, &CHeliqRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_HELIQ_RW_TEST, &CHeliqRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_HELIQ_RW_USER_SPEC, &CHeliqRWConfigDlg::OnUserSpecification)
    ON_BN_CLICKED(IDC_HELIQ_RW_AUTODETECT, &CHeliqRWConfigDlg::OnAutoDetect)
END_MESSAGE_MAP()

CHeliqRWConfigDlg::CHeliqRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CSetupConnectionDlg(IDD_HELIQ_RW_CONFIG, pDevice, pParent, kConnectionIds, IDS_HELIQ_BAD_IP_ADDRESS, kSource) {}

CHeliqRWConfigDlg::~CHeliqRWConfigDlg() = default;

// Null when there is no configuration or it is of another class, so each use checks it.
CHeliqRWConfig* CHeliqRWConfigDlg::GetHeliqRWConfig() const { return dynamic_cast<CHeliqRWConfig*>(GetRWConfig()); }

BOOL CHeliqRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return FALSE;
    }
    CSetupConnectionDlg::OnInitDialog();
    // The port and interface lists must be filled before UpdateData, which can only select entries
    // that exist. UpdateInterfaceControls follows because it depends on the interface then
    // selected.
    if (CHeliqRWConfig* config = GetHeliqRWConfig()) FillSerialPorts(config->m_SerialPipeConfig);
    FillInterfaces(IDS_HELIQ_INTERFACE_SERIAL, IDS_HELIQ_INTERFACE_LAN);
    UpdateData(FALSE);
    UpdateInterfaceControls();
    // TRUE leaves it to Windows to set the first focus.
    return TRUE;
}

// Runs in both directions: UpdateData(FALSE) shows the configuration and UpdateData(TRUE) writes
// the controls into it. The lock is held to the end of the method and is also released when an
// exchange throws on a bad entry.
void CHeliqRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CSetupConnectionDlg::DoDataExchange(pDX);
    CHeliqRWConfig* config = GetHeliqRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    DDXConnection(pDX, config->m_nInterface, config->m_SerialPipeConfig, config->m_TCPPipeConfig);
    // The name belongs to the first thermostat record, so the field is left out of the exchange
    // when there is none.
    if (!config->m_Heliq_ThermostatConfig.empty())
        DDX_Text(pDX, IDC_HELIQ_RW_THERMOSTAT_NAME, config->m_Heliq_ThermostatConfig[0].m_strName);
    // The check box works on a BOOL while the member is a long, so the value goes through a local.
    // Even when only showing, the member is written back as 0 or 1.
    BOOL keepRunning = config->m_bKeepRunning != 0;
    KvoDDXCheck(pDX, IDC_HELIQ_RW_KEEP_RUNNING, &keepRunning);
    config->m_bKeepRunning = keepRunning ? 1 : 0;
}

// ---- the dialog's own exchanges with the thermostat ------------------------------

void CHeliqRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    // A refused entry has been told; testing the previous address instead
    // of the one shown would mislead.
    if (!ReadControls()) return;
    const ConnectionTestTexts texts{HeliqSetupText(IDS_HELIQ_SEARCHING), HeliqSetupText(IDS_HELIQ_DEMO_SERIAL),
                                    HeliqSetupText(IDS_HELIQ_DEVICE_NOT_FOUND)};
    // Adapts Identify to the four texts the test shows. The null arguments mean "not wanted",
    // which also spares the thermostat the two requests for the A-spec and U-spec texts.
    auto identify = [](CHeliqProtocol& protocol, CString* name, CString* model, CString* serial, CString* firmware) {
        return protocol.Identify(name, model, serial, firmware, nullptr, nullptr, nullptr);
    };
    ShowConnectionTest<CHeliqProtocol>(this, m_pDevice, IDC_HELIQ_RW_TEST_RESULT, texts, identify);
}

void CHeliqRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    // The vendor text goes along so that HeliqSearchName can show partner names. Its text number
    // and kInstrumentPort are both 10001 but have nothing to do with each other; changing one must
    // not change the other.
    const XPortAutoDetect search{kSearchListLayout,
                                 m_SearchTimes,
                                 m_strSearchBroadcast,
                                 kSearchFilter,
                                 kInstrumentPort,
                                 {HeliqSetupText(IDS_HELIQ_SEARCH_RESULT), HeliqSetupText(IDS_HELIQ_NO_DEVICE_FOUND),
                                  m_pDevice->GetTitle(HELIQ_OEM_VENDOR_TEXT)}};
    // The follow-up is OnTest itself, which reads the controls again and so picks up the address
    // the search put into the field.
    AutoDetectXPortInstrument(this, m_pDevice, IDC_HELIQ_RW_IP_ADDRESS, search, [this] { OnTest(); });
}

void CHeliqRWConfigDlg::OnUserSpecification() {
    if (!m_pDevice) {
        KvoAssertFailed(kSource, __LINE__, L"m_pDevice");
        return;
    }
    // The protocol class gives the shared step both halves: Identify returns the U-spec text, and
    // WriteUserSpecification takes at most 20 bytes of it in the ANSI code page.
    EditOwnersTextStep<COwnersTextByIdentify<CHeliqProtocol>>(
        this, m_pDevice, kUserSpecLayout, HeliqSetupText(IDS_HELIQ_USER_SPEC_CAPTION),
        HeliqSetupText(IDS_HELIQ_COMM_PROBLEM));
}
