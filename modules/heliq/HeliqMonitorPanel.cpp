/*
 * Runs the thermostat's monitor window in two directions. On a refresh, DoDataExchange gathers the
 * status record, busy flag, unit and set temperature into one input, MakeHeliqMonitorView turns
 * that into texts and flags without touching a window, and the result is written to the controls.
 * Clicks enter through OnCommand, whose handlers read the state afresh instead of relying on what
 * was last drawn. Bind has to come first, because the handlers work from the pointers it stores.
 */
#include "HeliqMonitorPanel.h"

#include "BitMaskList.h"
#include "CtrlApp.h"
#include "DeviceLogReport.h"
#include "HeliqDevInfoDlg.h"
#include "HeliqDevLogDlg.h"
#include "HeliqReportProtocol.h"
#include "Heliq_Thermostat/HeliqMethodFields.h"
#include "Heliq_Thermostat/HeliqUserTemperature.h"
#include "Heliq_Thermostat/Heliq_Thermostat.h"
#include "Heliq_Thermostat/Heliq_ThermostatProtocol.h"
#include "Heliq_Thermostat/Heliq_ThermostatState.h"
#include "ModuleText.h"
#include "SDKFunctions.h"
#include "afxmt.h"
#include "heliq_monitor_ids.h"
#include "kvobase.h"

namespace {

// The errors (warnings) line names this many codes, then ",...".
constexpr int kListedCodes = 3;
// What CSubDevice::ReportMessage files a read during a run under.
constexpr long kReadDuringRunKind = 3;

CString Text(UINT id) { return LoadModuleText(id, L""); }

CString WithUnit(double value, const CString& unit) {
    CString text;
    text.Format(L"%.2f %s", value, unit.GetString());
    return text;
}

}  // namespace

HeliqMonitorView MakeHeliqMonitorView(const HeliqMonitorInput& in) {
    const ThermostatStatus& s = in.Status;
    HeliqMonitorView v;
    v.State = CHeliq_ThermostatState::StateText(s.Status);
    v.ControlOn = HeliqIsControlOn(s.Status);
    // The button names the action, not the state: while the control is on it offers to turn it
    // off.
    v.Heating = Text(v.ControlOn ? IDS_HELIQ_MON_TURN_OFF : IDS_HELIQ_MON_TURN_ON);
    v.HeatingEnabled = !in.Busy;
    v.Errors = FormatBitMaskList(s.ErrorMask, kListedCodes);
    v.Warnings = FormatBitMaskList(s.WarningMask, kListedCodes);
    // This follows the state's warning code, not the WarningMask that fills the line above.
    v.DecodeWarnings = in.HasWarning;
    v.Reports = !in.Busy;

    // Two conversions are needed for the difference. On the Fahrenheit scale, 41 and 40 degrees
    // Celsius are 105.8 and 104.0, a difference of 1.8; converting the 1 degree difference as a
    // point would give 33.8.
    const CHeliqUserTemperature user(in.TemperatureUnit);
    v.Temperature = WithUnit(user.ToUser(s.Temperature), user.GetText());
    // Both ends converted as points on the user's scale: their difference is
    // then a difference in that unit, offsets cancelled.
    v.Difference = WithUnit(user.ToUser(s.Temperature) - user.ToUser(in.SetTemperature), user.GetText());

    // A clear input bit is an active input.
    for (int i = 0; i < 2; ++i) v.Inputs[i] = (s.DigitalInputs >> i & 1) == 0;
    // The output has the opposite sense to the inputs: a set bit means on, and bits above bit 0
    // are ignored. DigitalInputs of 0x02 gives Inputs[0] true and Inputs[1] false, whereas
    // DigitalOutput of 0x02 gives false.
    v.Output = (s.DigitalOutput & 1) != 0;
    return v;
}

// The length of this array, m_Buttons and the binding loop in DoDataExchange share the count of
// five, so another button means changing all three.
const UINT CHeliqMonitorPanel::kButtonIds[5] = {IDC_HELIQ_MON_HEATING, IDC_HELIQ_MON_DECODE_ERRORS,
                                                IDC_HELIQ_MON_DECODE_WARNINGS, IDC_HELIQ_MON_INFO, IDC_HELIQ_MON_LOG};

// ---- accessors ---------------------------------------------------------------------------------

void CHeliqMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    // The pointers are borrowed; the panel deletes none of them.
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

// The cast turns a missing subdevice and one of another class into the same null, reported by the
// same assertion.
CHeliq_Thermostat* CHeliqMonitorPanel::GetThermostat() const {
    auto* thermostat = dynamic_cast<CHeliq_Thermostat*>(m_pSubDevice);
    if (!thermostat) KvoAssertFailed(kSource, __LINE__, L"pSD");
    return thermostat;
}

// It asserts only when the thermostat exists but its state does not, since GetThermostat has
// already reported a missing thermostat. One fault thus gives one report.
CHeliq_ThermostatState* CHeliqMonitorPanel::GetState() const {
    CHeliq_Thermostat* thermostat = GetThermostat();
    CHeliq_ThermostatState* state = thermostat ? thermostat->GetHeliqState() : nullptr;
    if (thermostat && !state) KvoAssertFailed(kSource, __LINE__, L"pSt");
    return state;
}

// Asks through the base interface and reports nothing; without a subdevice or a state the answer
// is not busy.
bool CHeliqMonitorPanel::IsBusy() const {
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    return state && state->IsBusy();
}

long CHeliqMonitorPanel::GetTemperatureUnit() const {
    CDevice* device = m_pSubDevice ? m_pSubDevice->GetDevice() : nullptr;
    if (!device) return CHeliqUserTemperature::Of(nullptr).GetUnit();
    // The lock is held until the unit has been read out as a plain number, so no reference to the
    // configuration outlives it.
    CSingleLock lock(device->GetLock(), TRUE);
    return CHeliqUserTemperature::Of(m_pSubDevice->GetSubDeviceRWConfig()).GetUnit();
}

int CHeliqMonitorPanel::MessageBox(const CString& text, UINT caption, UINT type) const {
    // A window handle that is no longer valid is replaced by null, so the box still appears, only
    // without an owner.
    return ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text, Text(caption), type);
}

void CHeliqMonitorPanel::TellRefused(UINT text) const {
    MessageBox(Text(text), IDS_HELIQ_MON_COMMAND_FAILED_CAPTION, MB_OK | MB_ICONERROR);
}

// An idle thermostat passes without a question. During a run the default button is No, so a stray
// Enter key does not start a read.
bool CHeliqMonitorPanel::ConfirmWhileBusy(UINT question, UINT readDuringRun) const {
    if (!IsBusy()) return true;
    if (MessageBox(Text(question), IDS_HELIQ_MON_WARNING, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    // The station keeps with the run that the instrument was read during it.
    m_pSubDevice->ReportMessage(kReadDuringRunKind, 0, 0, readDuringRun);
    return true;
}

// m_pSubDevice must not be null here; OnInfo and OnLog make sure of that by calling GetThermostat
// first. A missing device and a missing configuration end in the same assertion.
bool CHeliqMonitorPanel::HasROConfig() const {
    CDevice* device = m_pSubDevice->GetDevice();
    if (device) {
        CSingleLock lock(device->GetLock(), TRUE);
        if (device->GetROConfig()) return true;
    }
    KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
    return false;
}

// ---- creation and refresh ----------------------------------------------------------------------

void CHeliqMonitorPanel::InitControls() {
    // Until the first refresh the lamps show what the state last stored.
    if (CHeliq_ThermostatState* state = m_pSubDevice ? GetState() : nullptr) {
        // One copy serves all the lamps, so they show the same moment.
        const ThermostatStatus s = state->GetStatusRecord();
        m_ControlOn.ShowState(HeliqIsControlOn(s.Status));
        for (int i = 0; i < 2; ++i) m_Inputs[i].ShowState((s.DigitalInputs >> i & 1) == 0);
        m_Output.ShowState((s.DigitalOutput & 1) != 0);
    }
    m_Output.SetClickable(true);
}

void CHeliqMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    // DDX_Control attaches a wrapper only while it has no window, so repeating these calls on
    // every refresh is harmless.
    for (int i = 0; i < 5; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    DDX_Control(pDX, IDC_HELIQ_MON_CONTROL_ON, m_ControlOn);
    DDX_Control(pDX, IDC_HELIQ_MON_INPUT1, m_Inputs[0]);
    DDX_Control(pDX, IDC_HELIQ_MON_INPUT2, m_Inputs[1]);
    DDX_Control(pDX, IDC_HELIQ_MON_OUTPUT, m_Output);
    // A window given by Bind takes precedence; the dialog's own handle only fills a gap.
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    CHeliq_Thermostat* thermostat = GetThermostat();
    if (!thermostat) return;
    CHeliq_ThermostatState* state = GetState();
    if (!state) return;
    CDevice* device = thermostat->GetDevice();
    if (!device) return KvoAssertFailed(kSource, __LINE__, L"pD");
    {
        // The lock covers the check alone. The pointer is not kept, and GetTemperatureUnit fetches
        // the configuration again under its own lock.
        CSingleLock lock(device->GetLock(), TRUE);
        if (!thermostat->GetSubDeviceRWConfig()) return KvoAssertFailed(kSource, __LINE__, L"pSC");
    }
    // The cast reaches the fields through their interface; a missing method and one without that
    // interface both give null. This is the last check, and no item text or lamp has been changed
    // before it.
    auto* method = dynamic_cast<IHeliqMethodFields*>(thermostat->GetMethod());
    if (!method) return KvoAssertFailed(kSource, __LINE__, L"pMethod");

    HeliqMonitorInput input;
    input.Status = state->GetStatusRecord();
    // Zero is a warning code too; only a negative value means there is none.
    input.HasWarning = state->GetWarningCode() >= 0;
    input.Busy = state->IsBusy();
    input.TemperatureUnit = GetTemperatureUnit();
    input.SetTemperature = method->GetHeliqFields().Temperature;
    const HeliqMonitorView v = MakeHeliqMonitorView(input);

    SetMonitorItemText(m_hWnd, IDC_HELIQ_MON_STATE, v.State);
    SetMonitorItemText(m_hWnd, IDC_HELIQ_MON_HEATING, v.Heating);
    SetMonitorItemText(m_hWnd, IDC_HELIQ_MON_ERRORS, v.Errors);
    SetMonitorItemText(m_hWnd, IDC_HELIQ_MON_WARNINGS, v.Warnings);
    SetMonitorItemText(m_hWnd, IDC_HELIQ_MON_TEMPERATURE, v.Temperature);
    SetMonitorItemText(m_hWnd, IDC_HELIQ_MON_DIFFERENCE, v.Difference);
    // The errors button stays enabled during a run and with no error present, where its box shows
    // the no-error text.
    const std::pair<UINT, bool> enabling[] = {{IDC_HELIQ_MON_HEATING, v.HeatingEnabled},
                                              {IDC_HELIQ_MON_DECODE_ERRORS, true},
                                              {IDC_HELIQ_MON_DECODE_WARNINGS, v.DecodeWarnings},
                                              {IDC_HELIQ_MON_INFO, v.Reports},
                                              {IDC_HELIQ_MON_LOG, v.Reports}};
    for (const auto& [id, enable] : enabling)
        KvoSetDlgItemState(m_hWnd, static_cast<int>(id), enable ? TRUE : FALSE, KVO_DLGITEM_MOVE_FOCUS);
    m_ControlOn.ShowState(v.ControlOn);
    for (int i = 0; i < 2; ++i) m_Inputs[i].ShowState(v.Inputs[i]);
    m_Output.ShowState(v.Output);
}

// ---- commands ----------------------------------------------------------------------------------

bool CHeliqMonitorPanel::OnCommand(UINT id, UINT code) {
    // The result says whether the click was recognised, not whether the command succeeded: a
    // refused command has shown its own box and still gives true.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_HELIQ_MON_HEATING: OnHeatingToggle(); return true;
    case IDC_HELIQ_MON_OUTPUT: OnOutputToggle(); return true;
    case IDC_HELIQ_MON_DECODE_ERRORS: OnDecodeErrors(); return true;
    case IDC_HELIQ_MON_DECODE_WARNINGS: OnDecodeWarnings(); return true;
    case IDC_HELIQ_MON_INFO: OnInfo(); return true;
    case IDC_HELIQ_MON_LOG: OnLog(); return true;
    default: return false;
    }
}

void CHeliqMonitorPanel::OnHeatingToggle() {
    CHeliq_ThermostatState* state = GetState();
    if (!state) return;
    // The user asks for the other state than the thermostat last reported.
    const bool on = !HeliqIsControlOn(state->GetStatusByte());
    // The temporary protocol lives until the end of this condition, long enough for the exchange.
    // Success draws nothing here; the caption and lamp follow at the next refresh.
    if (!CHeliq_ThermostatProtocol(m_pSubDevice).SetHeating(on)) TellRefused(IDS_HELIQ_MON_HEATING_FAILED);
}

void CHeliqMonitorPanel::OnOutputToggle() {
    // The bound device comes first, and the thermostat's own device stands in when none was bound.
    CDevice* device = m_pDevice ? m_pDevice : m_pSubDevice ? m_pSubDevice->GetDevice() : nullptr;
    if (!device) return KvoAssertFailed(kSource, __LINE__, L"pD!=0");
    CHeliq_ThermostatState* state = GetState();
    if (!state) return;
    // Asks for the opposite of the last reported bit: a DigitalOutput of 1 sends 0, and 0 sends 1.
    const BYTE on = (state->GetStatusRecord().DigitalOutput & 1) == 0 ? 1 : 0;
    if (!device->SetOutput(0, on)) TellRefused(IDS_HELIQ_MON_OUTPUT_FAILED);
}

void CHeliqMonitorPanel::OnDecodeErrors() {
    CHeliq_ThermostatState* state = GetState();
    if (!state) return;
    // The bits are collected before the acknowledgement goes out, so the box lists the errors as
    // they stood before the thermostat was told.
    CCodeIndexList errors;
    state->GetErrorBits(errors);
    // The thermostat takes the errors as seen once the list is taken; in
    // demo mode no command reaches an instrument.
    if (!IsDemoMode()) CHeliq_ThermostatProtocol(m_pSubDevice).SendControl(HELIQ_CONTROL_ERRORS_TAKEN);
    MessageBox(FormatCodeLines(errors, &CHeliq_ThermostatState::ErrorText, Text(IDS_HELIQ_MON_NO_ERROR)),
               IDS_HELIQ_MON_DECODE_ERRORS, MB_OK);
}

void CHeliqMonitorPanel::OnDecodeWarnings() {
    CHeliq_ThermostatState* state = GetState();
    if (!state) return;
    // Unlike the errors, reading the warnings sends nothing to the thermostat.
    CCodeIndexList warnings;
    state->GetWarningBits(warnings);
    MessageBox(FormatCodeLines(warnings, &CHeliq_ThermostatState::WarningText, Text(IDS_HELIQ_MON_NO_WARNING)),
               IDS_HELIQ_MON_DECODE_WARNINGS, MB_OK);
}

void CHeliqMonitorPanel::OnInfo() {
    // The order matters: HasROConfig dereferences the subdevice that GetThermostat has just
    // checked. Both come before the question, so the user is not asked about a dialog that could
    // not be filled.
    if (!GetThermostat() || !HasROConfig()) return;
    if (!ConfirmWhileBusy(IDS_HELIQ_MON_ASK_INFO, IDS_HELIQ_MON_INFO_DURING_RUN)) return;
    if (m_OpenInfo) m_OpenInfo(m_hWnd, m_pSubDevice);
}

void CHeliqMonitorPanel::OnLog() {
    if (!GetThermostat() || !HasROConfig()) return;
    if (!ConfirmWhileBusy(IDS_HELIQ_MON_ASK_LOG, IDS_HELIQ_MON_LOG_DURING_RUN)) return;
    // An empty std::function would throw when called, hence the test.
    if (m_OpenLog) m_OpenLog(m_hWnd, m_pSubDevice);
}

void CHeliqMonitorPanel::OpenHeliqInfoDialog(HWND owner, CSubDevice* thermostat) {
    // The thermostat must not be null. The dialog receives plain pointers to the protocol and the
    // report, both declared before it, and DoModal returns only after it closes, so they outlive
    // their use.
    CHeliqReportProtocol protocol(thermostat);
    const DeviceReportHeader h = CHeliqReportProtocol::MakeReportHeader(thermostat->GetDevice());
    DeviceInfoReport report(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                            h.GetDriver());
    CHeliqDevInfoDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(owner);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
}

void CHeliqMonitorPanel::OpenHeliqLogDialog(HWND owner, CSubDevice* thermostat) {
    CHeliqReportProtocol protocol(thermostat);
    const DeviceReportHeader h = CHeliqReportProtocol::MakeReportHeader(thermostat->GetDevice());
    // The report has to be a named local, since the dialog keeps its address for as long as
    // DoModal runs.
    DeviceLogReport report = CHeliqReportProtocol::MakeLogReport(h);
    CHeliqDevLogDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(owner);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
}
