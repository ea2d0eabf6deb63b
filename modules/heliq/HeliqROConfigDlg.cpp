/*
 * Turns the read-only configuration into pairs of control id and text and puts them into the
 * dialog. The text building is a free function that needs no window; DoDataExchange calls it
 * afresh on every exchange and writes the result to the controls.
 */
#include "HeliqROConfigDlg.h"

#include "HeliqROConfig.h"
#include "Units.h"
#include "heliq_setup_ids.h"

std::vector<std::pair<int, CString>> HeliqHardwareTexts(const CHeliqROConfig& config, const CString& connection,
                                                        bool demo) {
    // The thermostat reports its range in degrees Celsius (unit code 2).
    constexpr long kCelsius = 2;
    CString model, firmware, range;
    if (demo)
        model.LoadString(IDS_HELIQ_HW_DEMO_MODEL);
    else
        model.Format(L"%s", (config.GetDevName() + L"-" + config.GetModel()).GetString());
    // The default configuration gives "3.15 (1.1.2016)" here and "Tolmen-QX7" as the model.
    firmware = config.GetFW() + L" (" + config.GetFWDate() + L")";
    // Both ends are converted from Celsius to the user's unit; %g drops trailing zeros, so 80.0 is
    // shown as 80.
    range.Format(L"%g\u2013%g %s", ConvertTemperature(config.m_Range.MinTemp, kCelsius, config.m_nTUnit),
                 ConvertTemperature(config.m_Range.MaxTemp, kCelsius, config.m_nTUnit),
                 TemperatureUnitText(config.m_nTUnit).GetString());
    return {
        {IDC_HELIQ_HW_MODEL, model},
        {IDC_HELIQ_HW_CONNECTION, connection},
        {IDC_HELIQ_HW_FIRMWARE, firmware},
        {IDC_HELIQ_HW_SERIAL, config.GetSerialNumber()},
        {IDC_HELIQ_HW_RANGE, range},
        {IDC_HELIQ_HW_USER_SPEC, config.GetUSpec()},
    };
}

CHeliqROConfigDlg::CHeliqROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_HELIQ_RO_CONFIG, pDevice, pParent) {}

CHeliqROConfigDlg::~CHeliqROConfigDlg() = default;

// Null when the dialog has no configuration or one of another class; callers must check.
CHeliqROConfig* CHeliqROConfigDlg::GetHeliqROConfig() const { return dynamic_cast<CHeliqROConfig*>(m_pConfig); }

void CHeliqROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CHeliqROConfig* config = GetHeliqROConfig();
    if (!config) return;
    CWnd* dialog = pDX->m_pDlgWnd;
    for (const auto& [item, text] : HeliqHardwareTexts(*config, GetConnectionText(), m_bDemo != 0)) {
        // Only the saving direction skips the model, so it is still written when the controls are
        // loaded.
        if (item == IDC_HELIQ_HW_MODEL && pDX->m_bSaveAndValidate && !m_bDemo) continue;
        dialog->SetDlgItemText(item, text);
    }
}
