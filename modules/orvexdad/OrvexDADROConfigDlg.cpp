/*
 * Fills the value lines of the hardware dialog from the read-only configuration in m_pConfig. The
 * work happens in the data exchange, which writes texts straight into the controls and never
 * changes the configuration.
 */
#include "OrvexDADROConfigDlg.h"

#include "OrvexDADROConfig.h"
#include "orvexdad_hardware_ids.h"

COrvexDADROConfigDlg::COrvexDADROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_ORVEXDAD_RO_CONFIG, pDevice, pParent) {}

COrvexDADROConfigDlg::~COrvexDADROConfigDlg() = default;

// Null when there is no configuration or it is of another class, so callers must check.
COrvexDADROConfig* COrvexDADROConfigDlg::GetOrvexDADROConfig() const {
    return dynamic_cast<COrvexDADROConfig*>(m_pConfig);
}

void COrvexDADROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The type names come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const COrvexDADROConfig* config = GetOrvexDADROConfig();
    if (!config) return;
    // Plain SetDlgItemText calls ignore the direction of the exchange: a save pass writes these
    // lines again too, except for the type line outside demo mode.
    CWnd* dialog = pDX->m_pDlgWnd;
    dialog->SetDlgItemText(IDC_ORVEXDAD_RO_CONNECTION, GetConnectionText());
    // The demo's line stands whatever type the stored configuration names.
    if (m_bDemo)
        dialog->SetDlgItemText(IDC_ORVEXDAD_RO_TYPE, config->GetHardwareTypeText(true));
    else if (!pDX->m_bSaveAndValidate)
        dialog->SetDlgItemText(IDC_ORVEXDAD_RO_TYPE, config->GetHardwareTypeText(false));
    dialog->SetDlgItemText(IDC_ORVEXDAD_RO_FIRMWARE, config->GetSoftwareVersion());
    dialog->SetDlgItemText(IDC_ORVEXDAD_RO_SERIAL, config->GetSerialNumber());
    dialog->SetDlgItemText(IDC_ORVEXDAD_RO_LAMP_TIME, config->GetLampTimeText());
}
