#include "UbraMonitorPanel.h"

#include "CtrlApp.h"
#include "ModuleText.h"
#include "SDKFunctions.h"
#include "UbraDevice.h"
#include "UbraModelTable.h"
#include "UbraPurgeDlg.h"
#include "UbraROConfig.h"
#include "UbraTexts.h"
#include "Ubra_LC/Ubra_LC.h"
#include "Ubra_LC/Ubra_LCProtocol.h"
#include "Ubra_LC/Ubra_LCState.h"
#include "Units.h"
#include "afxmt.h"
#include "kvobase.h"
#include "ubra_monitor_ids.h"

namespace {

// The stop the runtime asks of a pump: set point 0, applied.
constexpr long kStopKind = 2;

}  // namespace

const UINT CUbraMonitorPanel::kButtonIds[3] = {IDC_UBRA_MON_STOP, IDC_UBRA_MON_PURGE, IDC_UBRA_MON_RESUME};

// ---- accessors ---------------------------------------------------------------------------------

void CUbraMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

CUbraDevice* CUbraMonitorPanel::GetUbraDevice() const {
    CDevice* device = m_pDevice ? m_pDevice : (m_pSubDevice ? m_pSubDevice->GetDevice() : nullptr);
    return dynamic_cast<CUbraDevice*>(device);
}

CUbra_LC* CUbraMonitorPanel::GetPump() const {
    auto* pump = dynamic_cast<CUbra_LC*>(m_pSubDevice);
    if (!pump) KvoAssertFailed(kSource, __LINE__, L"pLC!=0");
    return pump;
}

CUbra_LCState* CUbraMonitorPanel::GetPumpState(CUbra_LC* pump) const {
    CUbra_LCState* state = pump ? pump->GetUbraState() : nullptr;
    if (pump && !state) KvoAssertFailed(kSource, __LINE__, L"pState!=0");
    return state;
}

bool CUbraMonitorPanel::IsBusy() const {
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    return state && state->IsBusy();
}

void CUbraMonitorPanel::GetUserUnits(long& flowUnit, long& pressureUnit) const {
    flowUnit = CFlow::fu_mlmin;
    pressureUnit = CPressure::pu_MPa;
    CUbraDevice* device = GetUbraDevice();
    if (!device || !m_pSubDevice) return;
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    if (const CSubDeviceRWConfig* record = m_pSubDevice->GetSubDeviceRWConfig()) {
        flowUnit = KvoUserUnitCode(&record->m_Units, KVO_QUANTITY_FLOW);
        pressureUnit = KvoUserUnitCode(&record->m_Units, KVO_QUANTITY_PRESSURE);
    }
}

// ---- creation and refresh ----------------------------------------------------------------------

void CUbraMonitorPanel::InitControls() {
    // Until the first refresh the indicator shows what the state last stored.
    if (auto* pump = dynamic_cast<CUbra_LC*>(m_pSubDevice))
        if (CUbra_LCState* state = pump->GetUbraState()) m_Input.ShowState(state->GetInput1() != 0);
}

void CUbraMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    for (int i = 0; i < 3; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    DDX_Control(pDX, IDC_UBRA_MON_INPUT1, m_Input);
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    auto* pump = dynamic_cast<CUbra_LC*>(m_pSubDevice);
    if (!pump) return KvoAssertFailed(kSource, __LINE__, L"pSD");
    CUbra_LCState* state = pump->GetUbraState();
    if (!state) return KvoAssertFailed(kSource, __LINE__, L"pSt");
    if (!pump->GetSubDeviceRWConfig()) return KvoAssertFailed(kSource, __LINE__, L"p");

    KvoSetDlgItemState(m_hWnd, IDC_UBRA_MON_PURGE, state->IsBusy() ? FALSE : TRUE, KVO_DLGITEM_MOVE_FOCUS);
    const UbraStateSnapshot s = state->GetSnapshot();
    long flowUnit = 0, pressureUnit = 0;
    GetUserUnits(flowUnit, pressureUnit);
    CString flow, pressure;
    flow.Format(L"%.1lf %s", ConvertFlow(s.flow, flowUnit), FlowUnitText(flowUnit).GetString());
    pressure.Format(L"%.1f %s", ConvertPressure(s.pressure, pressureUnit), PressureUnitText(pressureUnit).GetString());
    SetMonitorItemText(m_hWnd, IDC_UBRA_MON_STATE, UbraStateText(s.pumpState));
    SetMonitorItemText(m_hWnd, IDC_UBRA_MON_FLOW, flow);
    SetMonitorItemText(m_hWnd, IDC_UBRA_MON_PRESSURE, pressure);
    // Redrawn only when the level changed since it was last shown.
    m_Input.ShowState(s.input1 != 0);
}

// ---- commands ----------------------------------------------------------------------------------

bool CUbraMonitorPanel::OnCommand(UINT id, UINT code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_UBRA_MON_STOP: OnStop(); return true;
    case IDC_UBRA_MON_PURGE: OnPurge(); return true;
    case IDC_UBRA_MON_RESUME: OnResume(); return true;
    default: return false;
    }
}

void CUbraMonitorPanel::OnStop() {
    CUbra_LC* pump = GetPump();
    if (!pump || !GetPumpState(pump)) return;
    pump->ReportManualAction(IDS_UBRA_MON_STOPPED, IDS_UBRA_MON_AUX_STOPPED);
    // A gradient still running would set the flow again at its next step:
    // the user's stop ends it first.
    pump->StopGradient();
    // A stop the pump did not take leaves it pumping: the user must know.
    if (!CUbra_LCProtocol(pump).StopFlow(true, kStopKind))
        ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, LoadModuleText(IDS_UBRA_MON_STOP_REFUSED, L""),
                      LoadModuleText(IDS_UBRA_MON_WARNING, L""), MB_OK | MB_ICONERROR);
}

void CUbraMonitorPanel::OnPurge() {
    CUbra_LC* pump = GetPump();
    CUbra_LCState* state = GetPumpState(pump);
    if (!state) return;
    CUbraDevice* device = GetUbraDevice();
    // The button is disabled during a run; a click that reaches the panel
    // anyway does not purge under a running method.
    if (!device || IsBusy()) return;
    long model = 0;
    {
        CSingleLock lock(&device->GetDeviceLock(), TRUE);
        const CUbraROConfig* ro = device->GetROConfig();
        if (!ro) return KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
        model = ro->GetModel();
    }
    const double flow = GetModelMaxFlow(model);
    long flowUnit = 0, pressureUnit = 0;
    GetUserUnits(flowUnit, pressureUnit);
    CUbraPurgeDlg dialog(flow, flowUnit, CWnd::FromHandle(m_hWnd));
    if (dialog.DoModal() != IDOK) return;

    pump->ReportManualAction(IDS_UBRA_MON_PURGED, IDS_UBRA_MON_AUX_PURGED);
    pump->SetSetFlow(dialog.GetFlow());
    state->SetPurgeRequest(true);
    // The apply takes the request: idle, purge ready, purge run. A pump that
    // refuses shows in the next poll's state.
    CUbra_LCProtocol(pump).ApplyFlowAndComposition(true);
}

void CUbraMonitorPanel::OnResume() {
    CUbra_LC* pump = GetPump();
    if (!pump || !GetPumpState(pump)) return;
    pump->ReportManualAction(IDS_UBRA_MON_RESUMED, IDS_UBRA_MON_AUX_RESUMED);
    // The method's start again: an auxiliary pump goes back to its initial
    // flow, a solvent pump to the gradient's first flow.
    pump->ActivateMethod(pump->GetCurrentMethod(), false);
}
