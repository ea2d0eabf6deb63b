/*
 * Turns the read-only configuration into finished display lines and puts them on the dialog's
 * controls. A free function builds pairs of control id and text without touching a window; the
 * dialog's data exchange then writes each pair to its control, and does so only when filling the
 * dialog, not when saving.
 */
#include "UlmarDADROConfigDlg.h"

#include "UlmarDADModels.h"
#include "UlmarDADROConfig.h"
#include "ulmardad_setup_ids.h"

namespace {
// F1 over the type or its label, and over the connection.
const DWORD kUlmarDADHardwareHelp[] = {IDC_ULMARDAD_HW_TYPE,       IDH_ULMARDAD_HW_TYPE,
                                       IDC_ULMARDAD_HW_TYPE_LABEL, IDH_ULMARDAD_HW_TYPE,
                                       IDC_ULMARDAD_HW_CONNECTION, IDH_ULMARDAD_HW_CONNECTION,
                                       0,                          0};
}  // namespace

std::vector<std::pair<int, CString>> UlmarDADHardwareTexts(const CUlmarDADROConfig& config, const CString& port,
                                                           bool demo) {
    CString type;
    if (demo)
        type.LoadString(IDS_ULMARDAD_HW_DEMO_TYPE);
    else
        type = UlmarDADModelText(config.m_nMachineType, config.m_bSendo, config.m_strMachineName);
    // The display firmware is added only when there is one: "1.15" and "1.02" give "1.15 (display
    // 1.02)".
    CString firmware = config.m_strSoftwareVer;
    if (!config.m_strDisplayFirmware.IsEmpty()) firmware += L" (display " + config.m_strDisplayFirmware + L")";
    CString lamp = config.m_strLampHours;
    // Unknown lamp hours stay blank instead of showing a lone unit.
    if (!lamp.IsEmpty()) lamp += L" h";
    CString connection;
    // The cast matches the long rate to %d; port "COM3" at 38400 gives "COM3  (38400bd)".
    connection.Format(L"%s  (%dbd)", port.GetString(), static_cast<int>(config.m_nBaudRate));
    return {
        {IDC_ULMARDAD_HW_TYPE, type},
        {IDC_ULMARDAD_HW_CONNECTION, connection},
        {IDC_ULMARDAD_HW_FIRMWARE, firmware},
        {IDC_ULMARDAD_HW_SERIAL, config.m_strSerialNumber},
        {IDC_ULMARDAD_HW_LAMP_TIME, lamp},
    };
}

CUlmarDADROConfigDlg::CUlmarDADROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_ULMARDAD_RO_CONFIG, pDevice, pParent) {
    SetHelpIDs(kUlmarDADHardwareHelp);
}

CUlmarDADROConfigDlg::~CUlmarDADROConfigDlg() = default;

CUlmarDADROConfig* CUlmarDADROConfigDlg::GetUlmarDADROConfig() const {
    // Null when the dialog holds no configuration or one of another class, so callers must check.
    return dynamic_cast<CUlmarDADROConfig*>(m_pConfig);
}

void CUlmarDADROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The demo type comes from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CUlmarDADROConfig* config = GetUlmarDADROConfig();
    if (!config || pDX->m_bSaveAndValidate) return;
    for (const auto& [item, text] : UlmarDADHardwareTexts(*config, GetConnectionText(), m_bDemo != 0))
        pDX->m_pDlgWnd->SetDlgItemText(item, text);
}
