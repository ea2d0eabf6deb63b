/*
 * Turns the read-only configuration into the texts of the hardware dialog. DoDataExchange lets the
 * base class exchange first, then writes each field straight to its control, and changes nothing
 * in the configuration. The static text functions need only a configuration, so they work without
 * an open window.
 */
#include "QorROConfigDlg.h"

#include "ModuleText.h"
#include "QorROConfig.h"
#include "kvobase.h"
#include "qor_config_ids.h"

namespace {

// An instrument that reaches 800 nm has the tungsten lamp beside the D2.
constexpr long kTungstenFromNm = 800;

CString ModuleText(bool fitted) {
    return LoadModuleText(fitted ? IDS_QOR_MODULE_CONNECTED : IDS_QOR_MODULE_ABSENT, L"");
}

}  // namespace

CQorROConfigDlg::CQorROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_QOR_RO_CONFIG, pDevice, pParent) {}

CQorROConfigDlg::~CQorROConfigDlg() = default;

// Null when there is no configuration or it is of another class; DoDataExchange then leaves its
// fields unfilled.
CQorROConfig* CQorROConfigDlg::GetQorROConfig() const { return dynamic_cast<CQorROConfig*>(m_pConfig); }

CString CQorROConfigDlg::WavelengthRangeText(const CQorROConfig& config) {
    CString text;
    // The casts match %u, as the fields are long. The demo range gives "200–400".
    text.Format(L"%u\u2013%u", static_cast<unsigned>(config.m_nWLMin), static_cast<unsigned>(config.m_nWLMax));
    return text;
}

CString CQorROConfigDlg::LampsText(const CQorROConfig& config) {
    // The limit is inclusive: 800 gives "D2 + W", 799 gives "D2".
    return config.m_nWLMax >= kTungstenFromNm ? CString(L"D2 + W") : CString(L"D2");
}

CString CQorROConfigDlg::LampHoursText(const CQorROConfig& config) {
    CString text;
    text.Format(L"%.2lf h", config.GetLampHours());
    return text;
}

void CQorROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CQorROConfig* config = GetQorROConfig();
    if (!config) return;
    CWnd* dialog = pDX->m_pDlgWnd;
    dialog->SetDlgItemText(IDC_QOR_RO_CONNECTION, ConnectionText(GetConnectionText(), config->m_nBaudRate));
    // The demo name is written in both directions, the instrument's name only when the dialog is
    // being filled.
    if (m_bDemo)
        dialog->SetDlgItemText(IDC_QOR_RO_MODEL, L"Qor Demo");
    else if (!pDX->m_bSaveAndValidate)
        dialog->SetDlgItemText(IDC_QOR_RO_MODEL, config->GetDisplayName(true));
    dialog->SetDlgItemText(IDC_QOR_RO_FIRMWARE, config->GetFirmware());
    dialog->SetDlgItemText(IDC_QOR_RO_SERIAL, config->GetSerialNumber());
    dialog->SetDlgItemText(IDC_QOR_RO_WL_RANGE, WavelengthRangeText(*config));
    dialog->SetDlgItemText(IDC_QOR_RO_LAMPS, LampsText(*config));
    dialog->SetDlgItemText(IDC_QOR_RO_LAMP_TIMES, LampHoursText(*config));
    // Connect stores the option flags only when the instrument supplied them, so these four can
    // show values from an earlier connection.
    dialog->SetDlgItemText(IDC_QOR_RO_DISPLAY, ModuleText(config->m_bDISP));
    dialog->SetDlgItemText(IDC_QOR_RO_ETH, ModuleText(config->m_bETH));
    dialog->SetDlgItemText(IDC_QOR_RO_ANALOG_OUT, ModuleText(config->m_bAOM));
    dialog->SetDlgItemText(IDC_QOR_RO_LEAK_SENSOR, ModuleText(config->m_bLSEN));
}
