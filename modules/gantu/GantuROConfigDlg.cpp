/*
 * Fills the hardware dialog's controls, after the base class's exchange, with the texts
 * GantuHardwareTexts builds, and leaves them alone when the configuration is not a Gantu one.
 */
#include "GantuROConfigDlg.h"

#include "GantuROConfig.h"
#include "gantu_config.h"

CGantuROConfigDlg::CGantuROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_GANTU_RO_CONFIG, pDevice, pParent) {}

CGantuROConfigDlg::~CGantuROConfigDlg() = default;

CGantuROConfig* CGantuROConfigDlg::GetGantuROConfig() const { return dynamic_cast<CGantuROConfig*>(m_pConfig); }

void CGantuROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CGantuROConfig* config = GetGantuROConfig();
    if (!config) return;
    CWnd* dialog = pDX->m_pDlgWnd;
    for (const auto& [item, text] : GantuHardwareTexts(*config, GetConnectionText(), m_bDemo != 0)) {
        // The loop also runs when saving; the model control is then rewritten only in demo mode.
        if (item == IDC_GANTU_HW_MODEL && pDX->m_bSaveAndValidate && !m_bDemo) continue;
        dialog->SetDlgItemText(item, text);
    }
}
