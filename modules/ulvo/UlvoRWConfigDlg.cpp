/*
 * Runs the setup dialog on the configuration being edited: it prepares the caption, the detector
 * name and the selection lists, moves values between controls and configuration, and starts the
 * exchanges with the instrument. The test, the LAN search and the owner's-text editor are shared
 * steps that get this module's protocol class, control ids and texts. Each of these handlers needs
 * a device and reports an assertion without one. The test first takes over what the controls show,
 * and the search can end in a test through the same handler.
 */
#include "UlvoRWConfigDlg.h"

#include "CtrlApp.h"
#include "Device.h"
#include "SDKFunctions.h"
#include "SetupConnection.h"
#include "SetupInstrumentActions.h"
#include "UlvoProtocol.h"
#include "UlvoRWConfig.h"
#include "kvobase.h"
#include "ulvo_print_ids.h"
#include "ulvo_protocol.h"
#include "ulvo_setup_ids.h"

namespace {

// The connection controls of the template.
constexpr SetupConnectionIds kConnectionIds{IDC_ULVO_RW_INTERFACE, IDC_ULVO_RW_COM_LABEL, IDC_ULVO_RW_COM_PORT,
                                            IDC_ULVO_RW_IP_LABEL,  IDC_ULVO_RW_IP_ADDRESS, IDC_ULVO_RW_PORT_LABEL,
                                            IDC_ULVO_RW_PORT,      IDC_ULVO_RW_AUTODETECT};

// The station's display name of an OEM edition.
constexpr int kOemDisplayName = 10000;

// Returns an empty text when the current module has no string under the id.
CString UlvoSetupText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

}  // namespace

const SearchListLayout CUlvoRWConfigDlg::kSearchListLayout{
    IDD_ULVO_SEARCH_LIST, IDS_ULVO_SEARCH_COLUMN, IDS_ULVO_SEARCH_NOTE, L"CUlvoRWConfigDlg", 603, 607, 854,
    &CUlvoProtocol::OemSearchName};
const UserSpecDlgLayout CUlvoRWConfigDlg::kUserSpecLayout{IDD_ULVO_USER_SPEC, IDC_ULVO_USER_SPEC_EDIT,
                                                          L"CUlvoRWConfigDlg", 934, 953};

BEGIN_MESSAGE_MAP(CUlvoRWConfigDlg, CSetupConnectionDlg)
    ON_CBN_SELCHANGE(IDC_ULVO_RW_INTERFACE, &CUlvoRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_ULVO_RW_TEST, &CUlvoRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_ULVO_RW_USER_SPEC, &CUlvoRWConfigDlg::OnSetUserSpec)
    ON_BN_CLICKED(IDC_ULVO_RW_AUTODETECT, &CUlvoRWConfigDlg::OnAutoDetect)
END_MESSAGE_MAP()

// The whole copy Cancel restores keeps what the user set (one through the key
// tree would take the load's forced serial and port settings).
CUlvoRWConfigDlg::CUlvoRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CSetupConnectionDlg(IDD_ULVO_RW_CONFIG, pDevice, pParent, kConnectionIds, IDS_ULVO_BAD_IP_ADDRESS,
                          L"CUlvoRWConfigDlg", 201) {}

CUlvoRWConfigDlg::~CUlvoRWConfigDlg() = default;

CUlvoRWConfig* CUlvoRWConfigDlg::GetUlvoRWConfig() const { return dynamic_cast<CUlvoRWConfig*>(GetRWConfig()); }

// The edition's own name wins; the module's model name stands in when the station has no such text
// or an empty one. The caller must have checked m_pDevice.
CString CUlvoRWConfigDlg::DeviceName() {
    CString name;
    if (!m_pDevice->GetText(nullptr, kOemDisplayName, name) || name.IsEmpty())
        name = UlvoSetupText(IDS_ULVO_MODEL_NAME);
    return name;
}

BOOL CUlvoRWConfigDlg::OnInitDialog() {
    // Checked before anything else because DeviceName, the vendor title and the lock in
    // DoDataExchange all go through this pointer.
    if (!m_pDevice) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 130, L"m_pDevice");
        return FALSE;
    }
    CSetupConnectionDlg::OnInitDialog();
    CUlvoRWConfig* config = GetUlvoRWConfig();
    const CString name = DeviceName();
    const CString vendor = m_pDevice->GetTitle(ULVO_OEM_VENDOR_TEXT);
    // The partner's edition keeps its own caption and names.
    if (!CUlvoProtocol::IsOemVendor(vendor)) {
        // A vendor "A" and a name "B" give "A B Setup"; an empty vendor gives "B Setup" without a
        // leading blank.
        CString caption = vendor;
        if (!caption.IsEmpty()) caption += L" ";
        caption += name + L" Setup";
        SetWindowText(caption);
        if (config && !config->m_Ulvo_DetectorConfig.empty()) {
            // The name replaces the one the configuration held, and it has to be set before
            // UpdateData(FALSE) below so that the name field shows it. The lock is released at the
            // end of this block, before the controls are filled.
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            config->m_Ulvo_DetectorConfig[0].m_strName = name;
        }
    }
    // The port and interface lists are filled before UpdateData(FALSE), because the exchange can
    // select only entries that are already there. UpdateInterfaceControls comes last, since it
    // depends on the interface then selected.
    if (config) FillSerialPorts(config->m_SerialPipeConfig);
    FillInterfaces(IDS_ULVO_INTERFACE_SERIAL, IDS_ULVO_INTERFACE_LAN);
    UpdateData(FALSE);
    UpdateInterfaceControls();
    return TRUE;
}

void CUlvoRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CSetupConnectionDlg::DoDataExchange(pDX);
    CUlvoRWConfig* config = GetUlvoRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    // The same lines serve both directions: UpdateData(FALSE) fills the controls, a saving
    // exchange writes into the configuration. The lock therefore covers the writes to the
    // connection settings, the detector name and the lamp flag alike.
    DDXConnection(pDX, config->m_nInterface, config->m_SerialPipeConfig, config->m_TCPPipeConfig);
    if (!config->m_Ulvo_DetectorConfig.empty())
        DDX_Text(pDX, IDC_ULVO_RW_DETECTOR_NAME, config->m_Ulvo_DetectorConfig[0].m_strName);
    KvoDDXCheck(pDX, IDC_ULVO_RW_STOP_LAMPS, config->m_bStopLamps);
}

// ---- the dialog's own exchanges with the instrument ------------------------------

void CUlvoRWConfigDlg::OnTest() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 302, L"m_pDevice");
        return;
    }
    // A refused entry has been told; testing the previous address instead
    // of the one shown would mislead.
    if (!ReadControls()) return;
    const ConnectionTestTexts texts{UlvoSetupText(IDS_ULVO_SEARCHING), UlvoSetupText(IDS_ULVO_DEMO_SERIAL),
                                    UlvoSetupText(IDS_ULVO_DEVICE_NOT_FOUND)};
    // Adapts the protocol's identification to the four texts the shared test asks for; the three
    // null arguments are the results this test has no use for.
    auto identify = [](CUlvoProtocol& protocol, CString* name, CString* model, CString* serial, CString* firmware) {
        return protocol.ReadIdentification(name, model, serial, firmware, nullptr, nullptr, nullptr);
    };
    ShowConnectionTest<CUlvoProtocol>(this, m_pDevice, IDC_ULVO_RW_TEST_RESULT, texts, identify);
}

void CUlvoRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 392, L"m_pDevice");
        return;
    }
    const XPortAutoDetect search{kSearchListLayout,
                                 m_SearchTimes,
                                 m_strSearchBroadcast,
                                 kSearchFilter,
                                 kInstrumentPort,
                                 {UlvoSetupText(IDS_ULVO_SEARCH_RESULT), UlvoSetupText(IDS_ULVO_NO_DEVICE_FOUND),
                                  m_pDevice->GetTitle(ULVO_OEM_VENDOR_TEXT)}};
    // The test goes through OnTest because that reads the controls again and so uses the address
    // just put into the field. A test started without this step would go to the address the
    // configuration held before.
    AutoDetectXPortInstrument(this, m_pDevice, IDC_ULVO_RW_IP_ADDRESS, search, [this] { OnTest(); });
}

void CUlvoRWConfigDlg::OnSetUserSpec() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 459, L"m_pDevice");
        return;
    }
    EditOwnersTextStep<CUlvoProtocol>(this, m_pDevice, kUserSpecLayout, UlvoSetupText(IDS_ULVO_USER_SPEC_CAPTION),
                                      UlvoSetupText(IDS_ULVO_COMM_PROBLEM));
}
