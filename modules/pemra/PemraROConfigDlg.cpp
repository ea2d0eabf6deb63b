/*
 * Fills the hardware dialog's controls from the texts PemraHardwareTexts builds. The exchange only
 * writes to the controls, even when the dialog saves, so the configuration is not changed here.
 */
#include "PemraROConfigDlg.h"

#include "PemraROConfig.h"
#include "pemra_config.h"

CPemraROConfigDlg::CPemraROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_PEMRA_RO_CONFIG, pDevice, pParent) {}

CPemraROConfigDlg::~CPemraROConfigDlg() = default;

// Null when there is no configuration or it is of another class; the exchange then leaves the
// texts unfilled.
CPemraROConfig* CPemraROConfigDlg::GetPemraROConfig() const { return dynamic_cast<CPemraROConfig*>(m_pConfig); }

void CPemraROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CPemraROConfig* config = GetPemraROConfig();
    if (!config) return;
    CWnd* dialog = pDX->m_pDlgWnd;
    for (const auto& [item, text] : PemraHardwareTexts(*config, GetConnectionText(), m_bDemo != 0)) {
        if (item == IDC_PEMRA_HW_MODEL && pDX->m_bSaveAndValidate && !m_bDemo) continue;
        dialog->SetDlgItemText(item, text);
    }
}
