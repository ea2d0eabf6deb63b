/*
 * Fits the general HID box setup dialog to this module: the constructor hands it the control and
 * text ids, and the overrides give it the settings to edit and the way to identify a box. The
 * getters lead back through GetRiloRWConfig to one configuration object, so edits land in it
 * directly.
 */
#include "RiloHIDRWConfigDlg.h"

#include <algorithm>

#include "CtrlApp.h"
#include "Device.h"
#include "RiloHIDProtocol.h"
#include "rilohid_texts.h"
#include "rilohid_window_ids.h"

namespace {

// Indexed by record number in DoDataExchange: the first id shows record 0, so the order here
// decides which name an edit changes.
constexpr int kSignalIds[CRiloHIDRWConfig::SIGNALS] = {IDC_RILOHID_RW_SIGNAL1, IDC_RILOHID_RW_SIGNAL2,
                                                       IDC_RILOHID_RW_SIGNAL3, IDC_RILOHID_RW_SIGNAL4};
constexpr int kInputIds[CRiloHIDRWConfig::INPUTS] = {IDC_RILOHID_RW_INPUT1, IDC_RILOHID_RW_INPUT2,
                                                     IDC_RILOHID_RW_INPUT3};

// Context help: control id, text id; 0 ends it.
constexpr DWORD kSetupHelpIDs[] = {IDC_RILOHID_RW_PORT, IDS_RILOHID_HELP_SELECT_PORT, 0, 0};

}  // namespace

// Values are matched to HIDBoxSetupLayout's members by position. Neighbouring ids are plain
// integers, so two swapped lines would still compile and bind the wrong control or message.
const HIDBoxSetupLayout CRiloHIDRWConfigDlg::kLayout{
    IDC_RILOHID_RW_PORT,
    IDC_RILOHID_RW_AUTODETECT,
    IDC_RILOHID_RW_TEST,
    IDC_RILOHID_RW_STATUS,
    {IDC_RILOHID_RW_FILTER1, IDC_RILOHID_RW_FILTER2, IDC_RILOHID_RW_FILTER3},
    IDC_RILOHID_RW_UP_THRESHOLD,
    IDC_RILOHID_RW_DOWN_THRESHOLD,
    IDS_RILOHID_SEARCHING,
    IDS_RILOHID_NOT_FOUND,
    IDS_RILOHID_DEMO_SERIAL,
    IDS_RILOHID_ERROR_CAPTION,
    {IDS_RILOHID_BAD_FILTER, IDS_RILOHID_BAD_UP_THRESHOLD, IDS_RILOHID_BAD_DOWN_THRESHOLD, IDS_RILOHID_THRESHOLD_ORDER},
    L"Filter Time [ms]",
    L"Up Threshold [mV]",
    L"Down Threshold [mV]",
    true};

CString RiloHIDSetupCheck(const CRiloHIDRWConfig& config) {
    return CheckHIDBoxInputSettings(config, CRiloHIDRWConfigDlg::kLayout.checks);
}

CRiloHIDRWConfigDlg::CRiloHIDRWConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHIDBoxSetupDlg(IDD_RILOHID_RW_CONFIG, pDevice, pParent, kLayout, kSource) {
    SetHelpIDs(kSetupHelpIDs);
}

CRiloHIDRWConfigDlg::~CRiloHIDRWConfigDlg() = default;

CRiloHIDRWConfig* CRiloHIDRWConfigDlg::GetRiloRWConfig() const {
    return dynamic_cast<CRiloHIDRWConfig*>(GetRWConfig());
}

// Null when the configuration is absent or of another class; otherwise the address of a member
// inside it, valid while that configuration lives.
CUSBHIDPipeConfig* CRiloHIDRWConfigDlg::GetHIDConfig() const {
    CRiloHIDRWConfig* config = GetRiloRWConfig();
    return config ? &config->m_USBHIDPipeConfig : nullptr;
}

CHIDInputSettings* CRiloHIDRWConfigDlg::GetInputSettings() const { return GetRiloRWConfig(); }

bool CRiloHIDRWConfigDlg::IdentifyBox(CString* serial, CString* firmware) {
    CRiloHIDProtocol protocol(m_pDevice);
    return protocol.IdentifyDevice(serial, firmware);
}

void CRiloHIDRWConfigDlg::DoDataExchange(CDataExchange* pDX) {
    CHIDBoxSetupDlg::DoDataExchange(pDX);
    CRiloHIDRWConfig* config = GetRiloRWConfig();
    if (!config) return;
    // The device's threads read the configuration too.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    // Bounded by the edits and by the records there are, since the vector's type does not fix its
    // size: with two records the last two edits are left alone.
    const int signals =
        std::min<int>(CRiloHIDRWConfig::SIGNALS, static_cast<int>(config->m_RILOHID_SignalAuxiliaryConfig.size()));
    for (int i = 0; i < signals; ++i)
        DDX_Text(pDX, kSignalIds[i], config->m_RILOHID_SignalAuxiliaryConfig[i].m_strName);
    for (int i = 0; i < CRiloHIDRWConfig::INPUTS; ++i) DDX_Text(pDX, kInputIds[i], config->m_strDigitalInput[i]);
}
