#include "UlvoROConfigDlg.h"

#include "Device.h"
#include "UlvoROConfig.h"
#include "afxmt.h"
#include "ulvo_roconfig_ids.h"

CUlvoROConfigDlg::CUlvoROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_ULVO_RO_CONFIG, pDevice, pParent) {}

CUlvoROConfigDlg::~CUlvoROConfigDlg() = default;

CUlvoROConfig* CUlvoROConfigDlg::GetUlvoROConfig() const { return dynamic_cast<CUlvoROConfig*>(m_pConfig); }

void CUlvoROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CUlvoROConfig* config = GetUlvoROConfig();
    if (!config) return;
    // The dialog's copy was made by assignment, which leaves the fitted lamps
    // alone (a stored configuration must not overwrite what the instrument
    // reported); the device's own configuration knows which lamps it has.
    CUlvoROConfig shown(*config);
    if (m_pDevice) {
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        if (const auto* reported = dynamic_cast<const CUlvoROConfig*>(m_pDevice->GetROConfig())) {
            shown.m_HWConfig.IsD2Lamp = reported->m_HWConfig.IsD2Lamp;
            shown.m_HWConfig.IsWLamp = reported->m_HWConfig.IsWLamp;
        }
    }
    CWnd* dialog = pDX->m_pDlgWnd;
    for (const auto& [item, text] : UlvoHardwareTexts(shown, GetConnectionText(), m_bDemo != 0)) {
        if (item == IDC_ULVO_HW_MODEL && pDX->m_bSaveAndValidate && !m_bDemo) continue;
        dialog->SetDlgItemText(item, text);
    }
}
