/*
 * Turns the read-only configuration into display text and writes it to the dialog's controls.
 * DoDataExchange drives this: it fetches the configuration through GetTavraROConfig, has the
 * static helpers build the composed texts and sets the controls directly. Without a configuration
 * of the right class it leaves the controls as they are.
 */
#include "TavraROConfigDlg.h"

#include "TavraROConfig.h"
#include "kvobase.h"
#include "setup_ids.h"

namespace {

// LoadString looks in the current module's resources, so the caller must have switched the module
// state first, as DoDataExchange does.
CString OptionText(bool enabled) {
    CString text;
    text.LoadString(enabled ? IDS_TAVRA_OPTION_ENABLED : IDS_TAVRA_OPTION_DISABLED);
    return text;
}

// The instrument counts seconds in an unsigned 32-bit field.
double Hours(DWORD seconds) { return static_cast<double>(seconds) / 3600.0; }

}  // namespace

CTavraROConfigDlg::CTavraROConfigDlg(CDevice* pDevice, CWnd* pParent)
    : CHardwareConfigDlg(IDD_TAVRA_RO_CONFIG, pDevice, pParent) {}

CTavraROConfigDlg::~CTavraROConfigDlg() = default;

CTavraROConfig* CTavraROConfigDlg::GetTavraROConfig() const { return dynamic_cast<CTavraROConfig*>(m_pConfig); }

// With the demo limits 200 and 800 the text is "200–800", joined by an en dash.
CString CTavraROConfigDlg::WavelengthRangeText(const CTavraROConfig& config) {
    DWORD minimum = 0, maximum = 0;
    config.GetSampleWLRange(minimum, maximum);
    CString text;
    text.Format(L"%u\u2013%u", minimum, maximum);
    return text;
}

CString CTavraROConfigDlg::LampsText(const CTavraROConfig& config) {
    return config.m_Capabilities.IsSecLamp ? CString(L"D2 + W") : CString(L"D2");
}

// Time 0 is shown in any case: 5400 s gives "1.50 h". With a second lamp at 9000 s the text
// becomes "1.50 h + 2.50 h".
CString CTavraROConfigDlg::LampTimesText(const CTavraROConfig& config) {
    CString text;
    text.Format(L"%.2lf h", Hours(config.GetTime(0)));
    if (config.m_Capabilities.IsSecLamp) {
        CString second;
        second.Format(L" + %.2lf h", Hours(config.GetTime(1)));
        text += second;
    }
    return text;
}

void CTavraROConfigDlg::DoDataExchange(CDataExchange* pDX) {
    // The texts come from this module's string table.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHardwareConfigDlg::DoDataExchange(pDX);
    const CTavraROConfig* config = GetTavraROConfig();
    if (!config) return;
    CWnd* dialog = pDX->m_pDlgWnd;
    dialog->SetDlgItemText(IDC_TAVRA_RO_CONNECTION, ConnectionText(GetConnectionText(), config->m_nBaudRate));
    // Demo mode writes its fixed model name in both directions; otherwise the model is set only
    // when the dialog is being filled, while the other fields are rewritten either way.
    if (m_bDemo)
        dialog->SetDlgItemText(IDC_TAVRA_RO_MODEL, L"Tavra Demo");
    else if (!pDX->m_bSaveAndValidate)
        dialog->SetDlgItemText(IDC_TAVRA_RO_MODEL, config->GetDeviceModelText());
    dialog->SetDlgItemText(IDC_TAVRA_RO_FIRMWARE, config->GetFirmwareText());
    dialog->SetDlgItemText(IDC_TAVRA_RO_SERIAL, config->GetSerialNumber());
    dialog->SetDlgItemText(IDC_TAVRA_RO_WL_RANGE, WavelengthRangeText(*config));
    dialog->SetDlgItemText(IDC_TAVRA_RO_LAMPS, LampsText(*config));
    dialog->SetDlgItemText(IDC_TAVRA_RO_LAMP_TIMES, LampTimesText(*config));
    dialog->SetDlgItemText(IDC_TAVRA_RO_LEAK_SENSOR, OptionText(config->m_Capabilities.IsLeakSensor));
    dialog->SetDlgItemText(IDC_TAVRA_RO_AMBIENT_TEMP, OptionText(config->m_Capabilities.IsAmbientTempReg));
    dialog->SetDlgItemText(IDC_TAVRA_RO_HEATED_CELL, OptionText(config->m_Capabilities.IsCellTempReg));
    dialog->SetDlgItemText(IDC_TAVRA_RO_USER_SPEC, config->GetUSpec());
}
