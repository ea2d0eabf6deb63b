/*
 * Fills the hardware dialog's four texts from the box's configuration and the connection.
 * RiloHIDHardwareTexts pairs each control with its text without touching a window; DoDataExchange
 * then writes the pairs, choosing by exchange direction and demo mode.
 */
#include "RiloHIDROConfigDlg.h"

#include "RiloHIDROConfig.h"
#include "rilohid_texts.h"
#include "rilohid_window_ids.h"

namespace {
constexpr LPCTSTR kDemoFirmware = L"1.00";
// Context help: control id, text id; 0 ends it.
constexpr DWORD kHardwareHelpIDs[] = {
    IDC_RILOHID_HW_MACHINE, IDS_RILOHID_HELP_MACHINE, IDC_RILOHID_HW_CONNECTION, IDS_RILOHID_HELP_PORT_SETTINGS, 0, 0};
}  // namespace

std::vector<std::pair<int, CString>> RiloHIDHardwareTexts(const CRiloHIDROConfig& config, const CString& connection,
                                                          bool demo) {
    CString machine;
    // LoadString uses the current module state, so the caller must have switched to this module's
    // first, as DoDataExchange does.
    machine.LoadString(demo ? IDS_RILOHID_HW_DEMO_MACHINE : IDS_RILOHID_HW_MACHINE);
    return {
        {IDC_RILOHID_HW_CONNECTION, connection},
        {IDC_RILOHID_HW_MACHINE, machine},
        {IDC_RILOHID_HW_FIRMWARE, demo ? CString(kDemoFirmware) : config.m_strFirmware},
        {IDC_RILOHID_HW_SERIAL, demo ? CString() : config.m_strSerialNumber},
    };
}

CRiloHIDROConfigDlg::CRiloHIDROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_RILOHID_RO_CONFIG, pDevice, pParent) {
    SetHelpIDs(kHardwareHelpIDs);
}

CRiloHIDROConfigDlg::~CRiloHIDROConfigDlg() = default;

CRiloHIDROConfig* CRiloHIDROConfigDlg::GetRiloROConfig() const { return dynamic_cast<CRiloHIDROConfig*>(m_pConfig); }

void CRiloHIDROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CRiloHIDROConfig* config = GetRiloROConfig();
    // Without a configuration of this class none of the four texts is written here.
    if (!config) return;
    CWnd* dialog = pDX->m_pDlgWnd;
    for (const auto& [item, text] : RiloHIDHardwareTexts(*config, GetConnectionText(), m_bDemo != 0)) {
        // When saving outside demo mode only the connection text is written again; when loading,
        // or in demo mode, all four are.
        if (item != IDC_RILOHID_HW_CONNECTION && pDX->m_bSaveAndValidate && !m_bDemo) continue;
        dialog->SetDlgItemText(item, text);
    }
}
