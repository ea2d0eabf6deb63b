#include "QorRWConfigDlg.h"

#include <algorithm>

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
    static_cast<CDataClass&>(to) = static_cast<const CDataClass&>(from);
}

// Identification texts the test asks for, by index.
enum { kDevName, kModel, kSerial, kFirmware, kOemName, kIdentityTexts };

}  // namespace

BEGIN_MESSAGE_MAP(CQorRWConfigDlg, CHelpDlg)
    ON_CBN_SELCHANGE(IDC_QOR_RW_INTERFACE, &CQorRWConfigDlg::UpdateInterfaceControls)
    ON_BN_CLICKED(IDC_QOR_RW_TEST, &CQorRWConfigDlg::OnTest)
    ON_BN_CLICKED(IDC_QOR_RW_AUTODETECT, &CQorRWConfigDlg::OnAutoDetect)
    ON_BN_CLICKED(IDC_QOR_RW_ENABLE_PDA, &CQorRWConfigDlg::UpdateCheckDependentControls)
    ON_NOTIFY(UDN_DELTAPOS, IDC_QOR_RW_CHANNELS_SPIN, &CQorRWConfigDlg::OnChannelsSpin)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CQorRWConfigDlg::CQorRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHelpDlg(IDD_QOR_RW_CONFIG, pParent), CRWConfigDlg(pDevice), m_dwSearchWindowMs(CDevSearchList::kReplyWindowMs) {
    if (CRWConfig* edited = GetRWConfig()) {
        if (!GetRWOriginalConfig()) {
            KvoAssertFailed(L"CQorRWConfigDlg", 61, L"GetRWOriginalConfig()");
            return;
        }
        // The backup that Cancel restores is a whole copy, the last test's
        // finding and the connection as it is included.
        CSingleLock lock(pDevice->GetLock(), TRUE);
        AssignQorSetup(*GetRWOriginalConfig(), *edited);
    }
}

CQorRWConfigDlg::~CQorRWConfigDlg() = default;

CQorDevice* CQorRWConfigDlg::GetQorDevice() const { return dynamic_cast<CQorDevice*>(m_pDevice); }

CQorRWConfig* CQorRWConfigDlg::GetQorRWConfig() const { return dynamic_cast<CQorRWConfig*>(GetRWConfig()); }

BOOL CQorRWConfigDlg::OnInitDialog() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CQorRWConfigDlg", 121, L"m_pDevice");
        return FALSE;
    }
    CHelpDlg::OnInitDialog();
    CQorRWConfig* config = GetQorRWConfig();
    if (config) m_bSerialPorts = KvoFillSerialPortCombo(m_ComPortCombo.GetSafeHwnd(), config->m_SerialPipeConfig) > 0;
    SendDlgItemMessage(IDC_QOR_RW_INTERFACE, CB_RESETCONTENT);
    for (UINT id : {IDS_QOR_INTERFACE_SERIAL, IDS_QOR_INTERFACE_LAN}) {
        const CString item = LoadModuleText(id, L"");
        SendDlgItemMessage(IDC_QOR_RW_INTERFACE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
    }
    if (HWND spin = ::GetDlgItem(GetSafeHwnd(), IDC_QOR_RW_CHANNELS_SPIN)) {
        ::SendMessage(spin, UDM_SETRANGE32, 1, CQorRWConfig::DETECTOR_RECORDS);
        ::SendMessage(spin, UDM_SETPOS32, 0, config ? config->m_nChannels : 1);
    }
    UpdateData(FALSE);
    UpdateInterfaceControls();
    UpdateChannelControls();
    UpdateCheckDependentControls();
    return TRUE;
}

void CQorRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_QOR_RW_COM_PORT, m_ComPortCombo);
    CQorRWConfig* config = GetQorRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    LONG interfaceIndex = config->m_nInterface;
    DDXSetupConnection(this, pDX, kConnectionIds, m_ComPortCombo, interfaceIndex, config->m_SerialPipeConfig,
                       config->m_TCPPipeConfig, m_bBadAddress);
    config->m_nInterface = interfaceIndex;

    DDX_Text(pDX, IDC_QOR_RW_CHANNELS, config->m_nChannels);
    DDX_Text(pDX, IDC_QOR_RW_AVAIL_CHANNELS, config->m_nAvailChannels);
    KvoDDXCheck(pDX, IDC_QOR_RW_ENABLE_PDA, config->m_bEnablePDA);
    KvoDDXCheck(pDX, IDC_QOR_RW_ENABLE_MON_PDA, config->m_bEnableMonPDA);
    const int names = std::min<int>(CQorRWConfig::DETECTOR_RECORDS, static_cast<int>(config->m_Qor_DetectorConfig.size()));
    for (int i = 0; i < names; ++i)
        DDX_Text(pDX, IDC_QOR_RW_CHANNEL_NAME + i, config->m_Qor_DetectorConfig[i].m_strName);
    if (!config->m_Qor_PDADetectorConfig.empty())
        DDX_Text(pDX, IDC_QOR_RW_PDA_NAME, config->m_Qor_PDADetectorConfig[0].m_strName);
    KvoDDXCheck(pDX, IDC_QOR_RW_STOP_LAMPS, config->m_bStopLamps);
    KvoDDXCheck(pDX, IDC_QOR_RW_USE_DID, config->m_bUseDID);
}

bool CQorRWConfigDlg::ReadControls() {
    m_bBadAddress = false;
    if (UpdateData(TRUE)) return true;
    if (m_bBadAddress) AfxMessageBox(LoadModuleText(IDS_QOR_BAD_IP_ADDRESS, L""), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// ---- showing what applies ----------------------------------------------------------

void CQorRWConfigDlg::UpdateInterfaceControls() {
    const bool lan = ShowSetupInterface(this, kConnectionIds);
    // A serial line needs a port to be stored; demo mode needs none.
    m_bOKAllowed = lan || m_bSerialPorts;
    KvoSetDlgItemState(this, IDOK, m_bOKAllowed || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
}

int CQorRWConfigDlg::GetChannelCount() {
    if (!GetDlgItem(IDC_QOR_RW_CHANNELS)) return 2;
    BOOL translated = FALSE;
    const int number = static_cast<int>(GetDlgItemInt(IDC_QOR_RW_CHANNELS, &translated, TRUE));
    return translated ? number : 0;
}

void CQorRWConfigDlg::UpdateChannelControls() {
    const int used = GetChannelCount();
    for (int i = 0; i < CQorRWConfig::DETECTOR_RECORDS; ++i)
        KvoSetDlgItemState(this, IDC_QOR_RW_CHANNEL_NAME + i, i < used, KVO_DLGITEM_MOVE_FOCUS);
}

void CQorRWConfigDlg::SetChannelCount(int count) {
    CString text;
    text.Format(L"%d", count);
    SetDlgItemText(IDC_QOR_RW_CHANNELS, text);
    UpdateChannelControls();
    if (HWND spin = ::GetDlgItem(GetSafeHwnd(), IDC_QOR_RW_CHANNELS_SPIN))
        ::SendMessage(spin, UDM_SETPOS32, 0, static_cast<LPARAM>(count));
}

void CQorRWConfigDlg::UpdateCheckDependentControls() {
    const bool pda = IsDlgButtonChecked(IDC_QOR_RW_ENABLE_PDA) == BST_CHECKED;
    KvoSetDlgItemState(this, IDC_QOR_RW_PDA_NAME, pda, KVO_DLGITEM_MOVE_FOCUS);
    KvoSetDlgItemState(this, IDC_QOR_RW_ENABLE_MON_PDA, pda, KVO_DLGITEM_MOVE_FOCUS);
}

// The label, not the spin's position, holds the count.
void CQorRWConfigDlg::OnChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult) {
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
    KvoReleaseSerialPortCombo(m_ComPortCombo.GetSafeHwnd());
    CHelpDlg::OnDestroy();
}

// ---- the dialog's own exchanges with the instrument ------------------------------

void CQorRWConfigDlg::RestartDevice(bool restart) {
    if (restart) m_pDevice->StartCommunication(0);
}

void CQorRWConfigDlg::OnTest() { TestDevice(); }

bool CQorRWConfigDlg::TestDevice() {
    if (!m_pDevice) {
        KvoAssertFailed(L"CQorRWConfigDlg", 262, L"m_pDevice");
        return false;
    }
    return TestConnection(m_pDevice->IsRunning());
}

bool CQorRWConfigDlg::Identify(CString* texts, LONG& baudRate) {
    CQorRWConfig* config = GetQorRWConfig();
    CQorProtocol protocol(m_pDevice);
    auto identify = [&] {
        return protocol.ReadIdentification(&texts[kDevName], &texts[kModel], &texts[kSerial], &texts[kFirmware],
                                           &texts[kOemName], nullptr, nullptr);
    };
    bool found = false;
    if (config->IsLan()) {
        if (m_pDevice->OpenPipe()) {
            found = identify();
            m_pDevice->ClosePipe();
        }
        return found;
    }
    LONG previous;
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        previous = config->m_SerialPipeConfig.m_nBaudRate;
    }
    for (LONG rate : kProbeBaudRates) {
        {
            CSingleLock lock(m_pDevice->GetLock(), TRUE);
            config->m_SerialPipeConfig.m_nBaudRate = rate;
        }
        if (!m_pDevice->OpenPipe()) break;
        found = identify();
        m_pDevice->ClosePipe();
        if (found) {
            baudRate = rate;
            return true;
        }
    }
    // Nothing answered: the rate that worked before stays, rather than the
    // last one tried.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    config->m_SerialPipeConfig.m_nBaudRate = previous;
    return false;
}

bool CQorRWConfigDlg::TestConnection(bool restart) {
    // A refused entry has been told; testing the previous address instead
    // of the one shown would mislead. A search that disconnected the device
    // left its restart to this test.
    CQorRWConfig* config = GetQorRWConfig();
    CQorROConfig* ro = GetQorDevice() ? GetQorDevice()->GetROConfig() : nullptr;
    const bool read = ReadControls();
    if (!read || !config || !ro) {
        RestartDevice(restart && !m_pDevice->IsRunning());
        return read;
    }
    SetDlgItemText(IDC_QOR_RW_TEST_RESULT, LoadModuleText(IDS_QOR_SEARCHING, L""));
    if (IsDemoMode()) {
        SetDlgItemText(IDC_QOR_RW_TEST_RESULT, LoadModuleText(IDS_QOR_DEMO_SERIAL, L""));
        return true;
    }
    if (m_pDevice->GetPipesCount() != 0) m_pDevice->Disconnect();
    m_pDevice->StopCommunication();
    m_bLinkUsed = true;
    CString texts[kIdentityTexts];
    LONG baudRate = 0;
    const bool found = Identify(texts, baudRate);
    RestartDevice(restart);

    if (!found) {
        SetDlgItemText(IDC_QOR_RW_TEST_RESULT, LoadModuleText(IDS_QOR_DEVICE_NOT_FOUND, L""));
        SetDlgItemText(IDC_QOR_RW_AVAIL_CHANNELS, L"0");
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        config->m_strTestSN = LoadModuleText(IDS_QOR_SERIAL_ERROR, L"");
        return true;
    }
    ShowIdentity(texts, baudRate);
    return true;
}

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
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        config->m_nAvailChannels = available;
        config->m_bIsPDA = pda;
        config->m_strTestSN = texts[kSerial];
        GetQorDevice()->GetROConfig()->SetNames(texts[kDevName], texts[kModel], texts[kOemName]);
    }
    if (available > 0 && GetChannelCount() > available) SetChannelCount(available);
    if (!pda && IsDlgButtonChecked(IDC_QOR_RW_ENABLE_PDA) == BST_CHECKED) {
        CheckDlgButton(IDC_QOR_RW_ENABLE_PDA, BST_UNCHECKED);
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
        OnTest();
        return;
    }
    const bool wasRunning = m_pDevice->IsRunning();
    m_pDevice->Disconnect();
    m_bLinkUsed = true;
    CDevSearchList list(kDevSearchQor);
    list.SetReplyWindow(m_dwSearchWindowMs);
    CString address;
    const bool hasAddress = GetDlgItem(IDC_QOR_RW_IP_ADDRESS) != nullptr;
    if (hasAddress) GetDlgItemText(IDC_QOR_RW_IP_ADDRESS, address);
    const SearchChoice texts{LoadModuleText(IDS_QOR_SEARCH_RESULT, L""), LoadModuleText(IDS_QOR_NO_DEVICE_FOUND, L""),
                             IDS_QOR_SEARCH_HEADINGS, IDS_QOR_SEARCH_NOTES};
    CDevSearch chosen;
    if (!SearchAndChoose(this, list, kSearchFilter, kInstrumentPort, texts, hasAddress ? &address : nullptr,
                         chosen)) {
        RestartDevice(wasRunning);
        return;
    }
    SetDlgItemText(IDC_QOR_RW_IP_ADDRESS, chosen.m_strAddress);
    // It took a connection on its data port during the search: identify it.
    if (chosen.m_nProbeResult == DEVSEARCH_ONLINE)
        TestConnection(wasRunning);
    else
        RestartDevice(wasRunning);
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
            if (config->m_nAvailChannels > 0 && config->m_nChannels > config->m_nAvailChannels)
                config->m_nChannels = config->m_nAvailChannels;
            if (!config->m_bIsPDA) config->m_bEnablePDA = false;
            // The inputs are the serial line's; a LAN connection has none.
            if (config->IsLan()) config->m_bUseDID = false;
        }
        AssignQorSetup(*GetRWOriginalConfig(), *GetRWConfig());
    }
    EndDialog(IDOK);
}

void CQorRWConfigDlg::OnCancel() {
    if (!GetRWConfig() || !GetRWOriginalConfig()) {
        KvoAssertFailed(L"CQorRWConfigDlg", 205, L"GetRWConfig() && GetRWOriginalConfig()");
        return;
    }
    {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        AssignQorSetup(*GetRWConfig(), *GetRWOriginalConfig());
    }
    // Communication restarted by a test runs over the edited connection;
    // it starts again over the one restored.
    if (m_bLinkUsed && m_pDevice->IsRunning()) {
        m_pDevice->Disconnect();
        m_pDevice->StartCommunication(0);
    }
    CHelpDlg::OnCancel();
}
