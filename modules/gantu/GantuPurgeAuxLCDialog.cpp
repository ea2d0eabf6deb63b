/*
 * Prepares the pump's purge settings for the user and takes back what was chosen.
 * GantuPurgeStartValues builds a setup in ml/min and MPa, and the dialog keeps it in those units
 * throughout. Conversion to the user's units happens only for the edit ranges and for each data
 * exchange. An accepted exchange writes back into the same setup, which the getters then read.
 */
#include "GantuPurgeAuxLCDialog.h"

#include <algorithm>

#include "ModuleText.h"
#include "Units.h"
#include "gantu_monitor_ids.h"

namespace {

constexpr int kFlowDecimals = 3;
constexpr int kPressureDecimals = 2;

// "Max. Flow [ml/min]:".
CString FieldLabel(UINT id, const CString& unit) {
    CString label;
    label.Format(L"%s [%s]:", LoadModuleText(id, L"").GetString(), unit.GetString());
    return label;
}

}  // namespace

GantuPurgeSetup GantuPurgeStartValues(const PumpLimits& limits, double statePressure, const double* pumpFlow,
                                      const double* pumpPressure, const double shares[GANTU_CHANNELS],
                                      const bool enabled[GANTU_CHANNELS]) {
    GantuPurgeSetup s;
    s.MinFlow = limits.MinPurgeFlow;
    s.MaxFlow = limits.MaxFlow;
    s.MinPressure = limits.MinPurgePressure;
    s.MaxPressure = limits.MaxPurgePressure;
    s.Flow = limits.MaxFlow;
    s.Pressure = statePressure;
    // What the pump answers is outside input: a value past the limits the
    // dialog could not take back is held to them.
    if (pumpFlow && pumpPressure) {
        // std::clamp needs its lower bound not above the upper one, so the minimum is first cut to
        // the maximum. With MinFlow 1.0 and MaxFlow 0.5 both bounds become 0.5, and so does the
        // flow.
        s.Flow = std::clamp(*pumpFlow, std::min(s.MinFlow, s.MaxFlow), s.MaxFlow);
        s.Pressure = std::clamp(*pumpPressure, std::min(s.MinPressure, s.MaxPressure), s.MaxPressure);
    }
    // Starting below zero lets a usable channel with share 0 be chosen. Shares 0, 0.5, 0.5, 0 with
    // all enabled give channel 1, because an equal share does not replace an earlier one.
    double largest = -1.0;
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        s.Enabled[i] = enabled[i];
        const double share = enabled[i] ? shares[i] : 0.0;
        if (enabled[i] && share > largest) {
            largest = share;
            s.Solvent = i;
        }
    }
    return s;
}

CGantuPurgeAuxLCDialog::CGantuPurgeAuxLCDialog(const GantuPurgeSetup& setup, long flowUnit, long pressureUnit,
                                               CWnd* parent)
    : CHelpDlg(IDD_GANTU_PURGE, parent), m_Setup(setup), m_nFlowUnit(flowUnit), m_nPressureUnit(pressureUnit) {}

BOOL CGantuPurgeAuxLCDialog::OnInitDialog() {
    ::SetDlgItemTextW(m_hWnd, IDC_GANTU_PURGE_FLOW_LABEL,
                      FieldLabel(IDS_GANTU_PURGE_MAX_FLOW, FlowUnitText(m_nFlowUnit)));
    ::SetDlgItemTextW(m_hWnd, IDC_GANTU_PURGE_PRESSURE_LABEL,
                      FieldLabel(IDS_GANTU_PURGE_MAX_PRESSURE, PressureUnitText(m_nPressureUnit)));
    // The ranges must be set before the base class's OnInitDialog, which in MFC runs the first
    // data exchange on these edits.
    m_Flow.SetRange(ConvertFlow(m_Setup.MinFlow, m_nFlowUnit), ConvertFlow(m_Setup.MaxFlow, m_nFlowUnit),
                    LoadModuleText(IDS_GANTU_PURGE_FLOW_NAME, L""));
    m_Pressure.SetRange(ConvertPressure(m_Setup.MinPressure, m_nPressureUnit),
                        ConvertPressure(m_Setup.MaxPressure, m_nPressureUnit),
                        LoadModuleText(IDS_GANTU_PURGE_PRESSURE_NAME, L""));
    // Counts on the four radio button ids being consecutive, in channel order.
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        if (HWND radio = ::GetDlgItem(m_hWnd, IDC_GANTU_PURGE_SOLVENT_A + i)) ::EnableWindow(radio, m_Setup.Enabled[i]);
    return CHelpDlg::OnInitDialog();
}

void CGantuPurgeAuxLCDialog::DoDataExchange(CDataExchange* pDX) {
    CHelpDlg::DoDataExchange(pDX);
    double flow = ConvertFlow(m_Setup.Flow, m_nFlowUnit);
    double pressure = ConvertPressure(m_Setup.Pressure, m_nPressureUnit);
    int solvent = m_Setup.Solvent;
    // A value out of range is refused with its range (the exchange throws):
    // nothing of the dialog's result changes then.
    DDX_NumEdit(pDX, IDC_GANTU_PURGE_FLOW, m_Flow, flow, kFlowDecimals);
    DDX_NumEdit(pDX, IDC_GANTU_PURGE_PRESSURE, m_Pressure, pressure, kPressureDecimals);
    DDX_Radio(pDX, IDC_GANTU_PURGE_SOLVENT_A, solvent);
    if (!pDX->m_bSaveAndValidate) return;
    m_Setup.Flow = ConvertFlowToBase(flow, m_nFlowUnit);
    m_Setup.Pressure = ConvertPressureToBase(pressure, m_nPressureUnit);
    // A channel the purge cannot use is never the one purged with.
    m_Setup.Solvent = solvent >= 0 && solvent < GANTU_CHANNELS && m_Setup.Enabled[solvent] ? solvent : -1;
}
