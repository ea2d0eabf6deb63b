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

CString UlvoSetupText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The configuration's own assignment (through the base class's static type
// the base's copy would be taken, which copies only the base fields).
void AssignUlvoSetup(CRWConfig& to, const CRWConfig& from) {
    static_cast<CDataClass&>(to) = static_cast<const CDataClass&>(from);
}

}  // namespace

const SearchListLayout CUlvoRWConfigDlg::kSearchListLayout{
    IDD_ULVO_SEARCH_LIST, IDS_ULVO_SEARCH_COLUMN, IDS_ULVO_SEARCH_NOTE, L"CUlvoRWConfigDlg", 603, 607, 854,
    &CUlvoProtocol::OemSearchName};
const UserSpecDlgLayout CUlvoRWConfigDlg::kUserSpecLayout{IDD_ULVO_USER_SPEC, IDC_ULVO_USER_SPEC_EDIT,
                                                          L"CUlvoRWConfigDlg", 934, 953};

BEGIN_MESSAGE_MAP(CUlvoRWConfigDlg, CHelpDlg)
    ON_CBN_SELCHANGE(IDC_ULVO_RW_INTERFACE, &CUlvoRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_ULVO_RW_TEST, &CUlvoRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_ULVO_RW_USER_SPEC, &CUlvoRWConfigDlg::OnSetUserSpec)
    ON_BN_CLICKED(IDC_ULVO_RW_AUTODETECT, &CUlvoRWConfigDlg::OnAutoDetect)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CUlvoRWConfigDlg::CUlvoRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(IDD_ULVO_RW_CONFIG, pParent), CRWConfigDlg(pDevice) {
    if (CRWConfig* edited = GetRWConfig()) {
        if (!GetRWOriginalConfig()) return;
        // The backup that Cancel restores is a whole copy (one through the
        // key tree would take the load's forced serial and port settings).
        CSingleLock lock(pDevice->GetLock(), TRUE);
        AssignUlvoSetup(*GetRWOriginalConfig(), *edited);
    }
}

CUlvoRWConfigDlg::~CUlvoRWConfigDlg() = default;

CUlvoRWConfig* CUlvoRWConfigDlg::GetUlvoRWConfig() const { return dynamic_cast<CUlvoRWConfig*>(GetRWConfig()); }

CString CUlvoRWConfigDlg::DeviceName() {
    CString name;
    if (!m_pDevice->GetText(nullptr, kOemDisplayName, name) || name.IsEmpty())
        name = UlvoSetupText(IDS_ULVO_MODEL_NAME);
    return name;
}

BOOL CUlvoRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 130, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    CUlvoRWConfig* config = GetUlvoRWConfig();
    const CString name = DeviceName();
    const CString vendor = m_pDevice->GetTitle(ULVO_OEM_VENDOR_TEXT);
    // The partner's edition keeps its own caption and names.
    if (!CUlvoProtocol::IsOemVendor(vendor)) {
        CString caption = vendor;
        if (!caption.IsEmpty()) caption += L" ";
        caption += name + L" Setup";
        SetWindowText(caption);
        if (config && !config->m_Ulvo_DetectorConfig.empty()) {
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            config->m_Ulvo_DetectorConfig[0].m_strName = name;
        }
    }
    if (config) m_bSerialPorts = KvoFillSerialPortCombo(m_ComPortCombo.GetSafeHwnd(), config->m_SerialPipeConfig) > 0;
    SendDlgItemMessage(IDC_ULVO_RW_INTERFACE, CB_RESETCONTENT);
    for (UINT id : {IDS_ULVO_INTERFACE_SERIAL, IDS_ULVO_INTERFACE_LAN}) {
        const CString item = UlvoSetupText(id);
        SendDlgItemMessage(IDC_ULVO_RW_INTERFACE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
    }
    UpdateData(FALSE);
    UpdateInterfaceControls();
    return TRUE;
}

void CUlvoRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ULVO_RW_COM_PORT, m_ComPortCombo);
    CUlvoRWConfig* config = GetUlvoRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    LONG interfaceIndex = config->m_nInterface;
    DDXSetupConnection(this, pDX, kConnectionIds, m_ComPortCombo, interfaceIndex, config->m_SerialPipeConfig,
                       config->m_TCPPipeConfig, m_bBadAddress);
    config->m_nInterface = interfaceIndex;
    if (!config->m_Ulvo_DetectorConfig.empty())
        DDX_Text(pDX, IDC_ULVO_RW_DETECTOR_NAME, config->m_Ulvo_DetectorConfig[0].m_strName);
    KvoDDXCheck(pDX, IDC_ULVO_RW_STOP_LAMPS, config->m_bStopLamps);
}

bool CUlvoRWConfigDlg::ReadControls() {
    m_bBadAddress = false;
    if (UpdateData(TRUE)) return true;
    if (m_bBadAddress) AfxMessageBox(UlvoSetupText(IDS_ULVO_BAD_IP_ADDRESS), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CUlvoRWConfigDlg::UpdateInterfaceControls() {
    const bool lan = ShowSetupInterface(this, kConnectionIds);
    // A serial line needs a port to be stored; demo mode needs none.
    m_bOKAllowed = lan || m_bSerialPorts;
    KvoSetDlgItemState(this, IDOK, m_bOKAllowed || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
}

void CUlvoRWConfigDlg::OnDestroy() {
    KvoReleaseSerialPortCombo(m_ComPortCombo.GetSafeHwnd());
    CHelpDlg::OnDestroy();
}

void CUlvoRWConfigDlg::ShowMessage(UINT textId, const CString& caption) {
    MessageBox(UlvoSetupText(textId), caption, MB_OK);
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
    SetDlgItemText(IDC_ULVO_RW_TEST_RESULT, UlvoSetupText(IDS_ULVO_SEARCHING));
    if (IsDemoMode()) {
        SetDlgItemText(IDC_ULVO_RW_TEST_RESULT, UlvoSetupText(IDS_ULVO_DEMO_SERIAL));
        return;
    }
    // Opening builds the pipe afresh from the edited configuration.
    if (m_pDevice->GetPipesCount() != 0) m_pDevice->ClosePipe();
    CString name, model, serial, firmware;
    bool found = false;
    if (m_pDevice->OpenPipe()) {
        CUlvoProtocol protocol(m_pDevice);
        CDeviceExchangeScope exchange(m_pDevice);
        found = protocol.ReadIdentification(&name, &model, &serial, &firmware, nullptr, nullptr, nullptr);
    }
    m_pDevice->ClosePipe();

    CString result;
    if (found)
        result.Format(L"%s-%s, fw: %s, sn: %s", name.GetString(), model.GetString(), firmware.GetString(),
                      serial.GetString());
    else
        result = UlvoSetupText(IDS_ULVO_DEVICE_NOT_FOUND);
    SetDlgItemText(IDC_ULVO_RW_TEST_RESULT, result);
}

void CUlvoRWConfigDlg::OnAutoDetect() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 392, L"m_pDevice");
        return;
    }
    if (IsDemoMode()) {
        OnTest();
        return;
    }
    m_pDevice->ClosePipe();
    CString address;
    GetDlgItemText(IDC_ULVO_RW_IP_ADDRESS, address);
    const XPortPickTexts texts{UlvoSetupText(IDS_ULVO_SEARCH_RESULT), UlvoSetupText(IDS_ULVO_NO_DEVICE_FOUND),
                               m_pDevice->GetTitle(ULVO_OEM_VENDOR_TEXT)};
    CDevSearch record;
    if (!PickXPortInstrument(this, kSearchListLayout, m_SearchTimes, m_strSearchBroadcast, kSearchFilter,
                             kInstrumentPort, texts, address, record))
        return;
    SetDlgItemText(IDC_ULVO_RW_IP_ADDRESS, record.m_strAddress);
    // It took a connection on its data port during the search: identify it.
    if (record.m_nProbeResult == DEVSEARCH_ONLINE) OnTest();
}

void CUlvoRWConfigDlg::OnSetUserSpec() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 459, L"m_pDevice");
        return;
    }
    const CString caption = UlvoSetupText(IDS_ULVO_USER_SPEC_CAPTION);
    CRWUserSpecDlg editor(kUserSpecLayout);
    editor.SetText(caption);
    if (IsDemoMode()) {
        editor.m_strUserSpec = L"Demo text";
        editor.DoModal();
        return;
    }
    if (!EditInstrumentOwnersText<CUlvoProtocol>(m_pDevice, editor)) ShowMessage(IDS_ULVO_COMM_PROBLEM, caption);
}

// ---- OK and Cancel ------------------------------------------------------------------

void CUlvoRWConfigDlg::OnOK() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(L"CUlvoRWConfigDlg", 201, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    if (!ReadControls()) return;
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        AssignUlvoSetup(*GetRWOriginalConfig(), *GetRWConfig());
    }
    EndDialog(IDOK);
}

void CUlvoRWConfigDlg::OnCancel() {
    if (GetRWConfig() && GetRWOriginalConfig()) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        AssignUlvoSetup(*GetRWConfig(), *GetRWOriginalConfig());
    }
    CHelpDlg::OnCancel();
}
