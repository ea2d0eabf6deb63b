/*
 * Turns a read-only configuration into a list of control ids and texts, then writes that list into
 * the dialog. UbraHardwareTexts does the formatting without touching a window; DoDataExchange
 * calls it on each transfer and decides which lines to write.
 */
#include "UbraROConfigDlg.h"

#include "UbraModelTable.h"
#include "UbraROConfig.h"
#include "ubra_setup_ids.h"

namespace {
// Context help: the machine type and the connection line.
const DWORD kUbraHardwareHelpIDs[] = {IDC_UBRA_HW_MODEL, IDH_UBRA_HW_MODEL, IDC_UBRA_HW_CONNECTION,
                                      IDH_UBRA_HW_CONNECTION, 0, 0};
}  // namespace

std::vector<std::pair<int, CString>> UbraHardwareTexts(const CUbraROConfig& config, const CString& connection,
                                                       bool demo) {
    CString machine, totalHours, motorHours, revolutions;
    if (demo)
        machine.LoadString(IDS_UBRA_HW_DEMO_MODEL);
    else
        machine = GetModelName(config.GetModel());
    totalHours.Format(L"%.2lf", config.m_dTotalHours);
    motorHours.Format(L"%.2lf", config.m_dMotorHours);
    // DWORD is an unsigned long, so the cast makes the argument match %u.
    revolutions.Format(L"%u", static_cast<unsigned>(config.m_nTotalRevolutions));
    return {
        {IDC_UBRA_HW_MODEL, machine},
        {IDC_UBRA_HW_CONNECTION, connection},
        {IDC_UBRA_HW_FIRMWARE, config.GetFW()},
        {IDC_UBRA_HW_SERIAL, config.GetSerialNumber()},
        {IDC_UBRA_HW_TOTAL_HOURS, totalHours},
        {IDC_UBRA_HW_MOTOR_HOURS, motorHours},
        {IDC_UBRA_HW_REVOLUTIONS, revolutions},
    };
}

CUbraROConfigDlg::CUbraROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_UBRA_RO_CONFIG, pDevice, pParent) {
    SetHelpIDs(kUbraHardwareHelpIDs);
}

CUbraROConfigDlg::~CUbraROConfigDlg() = default;

// Null when the dialog has no configuration or one of another class; DoDataExchange then leaves
// the texts untouched.
CUbraROConfig* CUbraROConfigDlg::GetUbraROConfig() const { return dynamic_cast<CUbraROConfig*>(m_pConfig); }

void CUbraROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CUbraROConfig* config = GetUbraROConfig();
    if (!config) return;
    CWnd* dialog = pDX->m_pDlgWnd;
    for (const auto& [item, text] : UbraHardwareTexts(*config, GetConnectionText(), m_bDemo != 0)) {
        // With m_bDemo 0, the pass that saves the controls rewrites the other six lines and skips
        // this one; the loading pass writes all seven.
        if (item == IDC_UBRA_HW_MODEL && pDX->m_bSaveAndValidate && !m_bDemo) continue;
        dialog->SetDlgItemText(item, text);
    }
}
