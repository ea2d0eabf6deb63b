/*
 * Fills the pump monitor's dialog and carries out its buttons. On a refresh, DoDataExchange
 * gathers one GantuMonitorInput from the master's state, the shown channel and the method,
 * MakeGantuMonitorView turns it into texts and flags without touching a window, and the rest
 * writes these to the controls. A click goes through OnCommand to one handler, which looks up the
 * objects it needs and asks the user where a run or a choice calls for it. Both paths depend on
 * the window, device and channel stored by Bind, so that call comes first. The handlers do not
 * redraw the panel: their effect shows at the next refresh.
 */
#include "GantuMonitorPanel.h"

#include <algorithm>

#include "BitMaskList.h"
#include "CtrlApp.h"
#include "DeviceLogReport.h"
#include "GantuClassIds.h"
#include "GantuDevInfoDlg.h"
#include "GantuDevLogDlg.h"
#include "GantuDevice.h"
#include "GantuErrorLog.h"
#include "GantuPurgeAuxLCDialog.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "GantuReportProtocol.h"
#include "GantuSolVolumeLCDialog.h"
#include "GantuValueTexts.h"
#include "Gantu_LC/Gantu_LC.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Gantu_LC/Gantu_LCProtocol.h"
#include "Gantu_LC/Gantu_LCState.h"
#include "Messages.h"
#include "ModuleText.h"
#include "Units.h"
#include "afxmt.h"
#include "gantu_monitor_ids.h"
#include "kvobase.h"

namespace {

// Stands in for the share of a channel that is missing or disabled, so that it can't be taken for
// a real 0.0 %.
constexpr LPCTSTR kNoValue = L"---";
constexpr LPCTSTR kModuleName = L"KvoVakuGantu";
// The errors (warnings) line names this many codes, then ",...".
constexpr int kListedCodes = 3;
// The method's output mode that leaves the output to the user.
constexpr long kOutputRemote = 1;
// The stop the runtime asks of a pump (its control state 2).
constexpr long kStopControl = 2;

CString Text(UINT id) { return LoadModuleText(id, L""); }

// "Total Flow [ml/min]".
CString ValueLabel(UINT id, const CString& unit) {
    CString label;
    label.Format(L"%s [%s]", Text(id).GetString(), unit.GetString());
    return label;
}

// The decimals follow the size of the unit so that each one resolves 1 µl/min: half a millilitre
// per minute reads 500 in µl/min, 0.500 in ml/min and 0.000500 in l/min. A unit not named here
// gets three decimals.
int FlowDecimals(long unit) {
    if (unit == CFlow::fu_ulmin) return 0;
    if (unit == CFlow::fu_lmin) return 6;
    return 3;
}

// One decimal in MPa shows steps of 0.1 MPa, which is 1 bar; psi gets one too, other units are
// shown as whole numbers.
int PressureDecimals(long unit) { return unit == CPressure::pu_MPa || unit == CPressure::pu_psi ? 1 : 0; }

}  // namespace

GantuMonitorView MakeGantuMonitorView(const GantuMonitorInput& in) {
    const PumpStatus& s = in.Status;
    GantuMonitorView v;
    v.State = in.StateText;
    // Purge follows the general busy flag and the log the separate LogBlocked flag, so one button
    // can be enabled while the other is not.
    v.Purge = !in.Busy;
    v.DecodeWarnings = in.HasWarning;
    v.Log = !in.LogBlocked;
    v.Errors = FormatBitMaskList(s.Errors, kListedCodes);
    v.Warnings = FormatBitMaskList(s.Warnings, kListedCodes);

    // The star takes its precision from the argument before the value, which must be an int;
    // swapping the two arguments would print garbage without a compile error.
    v.Flow.Format(L"%.*lf", FlowDecimals(in.FlowUnit), ConvertFlow(s.TotalFlow, in.FlowUnit));
    v.FlowLabel = ValueLabel(IDS_GANTU_MON_TOTAL_FLOW, FlowUnitText(in.FlowUnit));
    v.Pressure.Format(L"%.*f", PressureDecimals(in.PressureUnit), ConvertPressure(s.Pressure, in.PressureUnit));
    v.PressureLabel = ValueLabel(IDS_GANTU_MON_PRESSURE, PressureUnitText(in.PressureUnit));

    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        // A disabled channel loses its share but still gets its letter below.
        v.ShareEnabled[i] = in.Channels[i];
        if (in.Channels[i])
            v.Shares[i].Format(L"%.1lf %%", s.Shares[i]);
        else
            v.Shares[i] = kNoValue;
        // From firmware 5.64 the pump maps its valves: a channel shows the
        // letter of the valve it draws from.
        const long valve = in.Firmware >= GANTU_FW_VALVE_MAP ? in.ValveIndex[i] : i;
        // Valve 0 is A and 3 is D: with a map of {1, 0, 2, 3} the first two channels show B and A.
        // The clamp keeps a value outside the alphabet from giving a stray character: -1 shows A,
        // 40 shows Z.
        v.Letters[i] = CString(static_cast<wchar_t>(L'A' + std::clamp(valve, 0L, 25L)));
    }

    // One warning bit decides both the star behind the compensation text and the wording of the
    // learning button. OnLearning tests the same bit again, in a new copy of the status, when the
    // button is clicked.
    const bool learning = s.Warnings.IsSet(CGantuMonitorPanel::kLearningWarning);
    v.Compensation = GantuValueText(GantuValueList::Compensation, static_cast<int>(s.CompensationMode));
    if (learning) v.Compensation += L"*";
    v.Learning = Text(learning ? IDS_GANTU_MON_STOP_LEARNING : IDS_GANTU_MON_START_LEARNING);

    // A clear input bit is an active input.
    for (int i = 0; i < 3; ++i) v.Inputs[i] = (s.DigitalInputs >> i & 1) == 0;
    // Not inverted like the inputs above: here a set bit means active.
    v.Output = (s.DigitalOutput & 1) != 0;
    v.OutputRemote = in.DOutMode == kOutputRemote;
    return v;
}

// keepResult counts only while the pump learns; when learning is about to start it is ignored.
BYTE GantuLearningControlCode(bool learning, bool keepResult) {
    if (!learning) return GANTU_CONTROL_LEARN_START;
    return keepResult ? GANTU_CONTROL_LEARN_STORE : GANTU_CONTROL_LEARN_DISCARD;
}

// DoDataExchange binds entry i to m_Buttons[i], so reordering the ids changes which wrapper draws
// which button.
const UINT CGantuMonitorPanel::kButtonIds[3] = {IDC_GANTU_MON_STOP, IDC_GANTU_MON_PURGE, IDC_GANTU_MON_RESUME};
// Position i is also bit i of the input byte and index i of m_Inputs; the three must stay in step.
const UINT CGantuMonitorPanel::kInputIds[3] = {IDC_GANTU_MON_INPUT1, IDC_GANTU_MON_INPUT2, IDC_GANTU_MON_INPUT3};

// ---- accessors ---------------------------------------------------------------------------------

void CGantuMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

// Gives null both when no device is bound and when it is of another class, and reports neither.
// The callers decide: the commands report it, GetUserUnits falls back to its defaults.
CGantuDevice* CGantuMonitorPanel::GetGantuDevice() const { return dynamic_cast<CGantuDevice*>(m_pDevice); }

// Goes from the shown channel to its device and there to channel 0 of the pump class, so a panel
// bound to the third channel still gets the first. Without a bound device the channel's own device
// is used.
CGantu_LC* CGantuMonitorPanel::GetMaster() const {
    if (!m_pSubDevice) {
        KvoAssertFailed(kSource, __LINE__, L"pSD");
        return nullptr;
    }
    CDevice* device = m_pDevice ? m_pDevice : m_pSubDevice->GetDevice();
    auto* master = device ? dynamic_cast<CGantu_LC*>(device->GetSubDevice(0, GANTU_CLSID_LC)) : nullptr;
    if (!master) KvoAssertFailed(kSource, __LINE__, L"pLC");
    return master;
}

// Reports only a master without a usable state; a missing master has already been reported by
// GetMaster, so each failure is filed once.
CGantu_LCState* CGantuMonitorPanel::GetMasterState() const {
    CGantu_LC* master = GetMaster();
    auto* state = master ? dynamic_cast<CGantu_LCState*>(master->GetState()) : nullptr;
    if (master && !state) KvoAssertFailed(kSource, __LINE__, L"pSt");
    return state;
}

// Asks the shown channel's state, not the master's. Without a channel or state it answers false,
// and ConfirmWhileBusy then lets the action through without a question.
bool CGantuMonitorPanel::IsBusy() const {
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    return state && state->IsBusy();
}

// The outputs are set to ml/min and MPa before the first check, so they hold usable units on each
// early return. A configuration with four channel entries accepts channel numbers 0 to 3.
void CGantuMonitorPanel::GetUserUnits(long& flowUnit, long& pressureUnit) const {
    flowUnit = CFlow::fu_mlmin;
    pressureUnit = CPressure::pu_MPa;
    CGantuDevice* device = GetGantuDevice();
    if (!device || !m_pSubDevice) return;
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    const CGantuRWConfig* rw = device->GetRWConfig();
    const long channel = m_pSubDevice->GetChannelNo();
    if (!rw || channel < 0 || channel >= static_cast<long>(rw->m_Gantu_LCConfig.size())) return;
    // A reference into the configuration, not a copy: both codes have to be read while the lock is
    // still held.
    const CUserUnits& units = rw->m_Gantu_LCConfig[static_cast<size_t>(channel)].m_Units;
    flowUnit = KvoUserUnitCode(&units, KVO_QUANTITY_FLOW);
    pressureUnit = KvoUserUnitCode(&units, KVO_QUANTITY_PRESSURE);
}

// Does nothing when the shown channel is not a run pump.
void CGantuMonitorPanel::ReportAction(UINT pumpText, UINT auxText) const {
    if (auto* pump = dynamic_cast<CLCRunPump*>(m_pSubDevice)) pump->ReportManualAction(pumpText, auxText);
}

// Without a live window the box opens with no owner, so it still appears but disables no window
// behind it.
int CGantuMonitorPanel::MessageBox(const CString& text, UINT caption, UINT type) const {
    return ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text, Text(caption), type);
}

// True at once when no run is active. The second button, No, is the default, so a hasty Enter
// leaves the run alone.
bool CGantuMonitorPanel::ConfirmWhileBusy(UINT question, UINT caption) const {
    if (!IsBusy()) return true;
    return MessageBox(Text(question), caption, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

// ---- creation and refresh ----------------------------------------------------------------------

void CGantuMonitorPanel::InitControls() {
    // Until the first refresh the lamps show what the state last stored.
    if (CGantu_LCState* state = m_pDevice ? GetMasterState() : nullptr) {
        // Read as in a refresh: with 0x06 only bit 0 is clear, so the first input shows active and
        // the other two do not.
        const BYTE inputs = state->GetDigitalInputs();
        for (int i = 0; i < 3; ++i) m_Inputs[i].ShowState((inputs >> i & 1) == 0);
        m_Output.ShowState((state->GetDigitalOutput() & 1) != 0);
    }
    // The output lamp doubles as a button; OnCommand receives its click and toggles the line.
    m_Output.SetClickable(true);
    if (HWND note = ::GetDlgItem(m_hWnd, IDC_GANTU_MON_NOTE)) ::ShowWindow(note, SW_HIDE);
}

void CGantuMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    // DDX_Control attaches a wrapper only while it has no window yet, so repeating these calls at
    // every refresh does not bind a control twice.
    for (int i = 0; i < 3; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    for (int i = 0; i < 3; ++i) DDX_Control(pDX, kInputIds[i], m_Inputs[i]);
    DDX_Control(pDX, IDC_GANTU_MON_OUTPUT, m_Output);
    // Only a fallback: a window given to Bind takes precedence over the dialog's.
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    // The objects are all looked up before the first item is written, so an early exit can't leave
    // new texts beside old ones.
    if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"pSD");
    IState* own = m_pSubDevice->GetState();
    if (!own) return KvoAssertFailed(kSource, __LINE__, L"pSt");
    CGantu_LCState* state = GetMasterState();
    if (!state) return;
    CDevice* device = m_pSubDevice->GetDevice();
    if (!device) return KvoAssertFailed(kSource, __LINE__, L"p");
    auto* method = dynamic_cast<CGantu_LCMethod*>(m_pSubDevice->GetMethod());
    if (!method) return KvoAssertFailed(kSource, __LINE__, L"GetMethod()");
    const CGantu_LCSpecificMethod* specific = method->GetGantuSpecific();
    if (!specific) return KvoAssertFailed(kSource, __LINE__, L"pS");

    GantuMonitorInput input;
    input.Status = state->GetStatus();
    input.StateText = state->GetPumpStateText();
    // Code 0 is a valid warning; a negative value means there is none.
    input.HasWarning = state->GetWarningCode() >= 0;
    // The figures come from the master, but both busy flags from the state of the channel the
    // monitor shows.
    input.Busy = own->IsBusy();
    input.LogBlocked = own->IsBusyCondition2();
    GetUserUnits(input.FlowUnit, input.PressureUnit);
    // The count is capped by the size of the arrays. Entries past the device's last channel keep
    // their false, so a pump with two channels shows no share for the third and fourth.
    const long channels = std::min<long>(device->ChannelCount(GANTU_CLSID_LC), GANTU_CHANNELS);
    for (long i = 0; i < channels; ++i) {
        CSubDevice* channel = device->GetSubDevice(i, GANTU_CLSID_LC);
        input.Channels[i] = channel && channel->IsEnabled();
    }
    input.Firmware = state->GetFirmwareNumber();
    // Copied whatever the firmware is; MakeGantuMonitorView decides whether the map applies.
    std::copy(specific->m_nValveIndex, specific->m_nValveIndex + GANTU_CHANNELS, input.ValveIndex);
    input.DOutMode = specific->m_nDOutCfg;
    const GantuMonitorView v = MakeGantuMonitorView(input);

    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_STATE, v.State);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_FLOW, v.Flow);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_FLOW_LABEL, v.FlowLabel);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_PRESSURE, v.Pressure);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_PRESSURE_LABEL, v.PressureLabel);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_COMPENSATION, v.Compensation);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_LEARNING, v.Learning);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_ERRORS, v.Errors);
    SetMonitorItemText(m_hWnd, IDC_GANTU_MON_WARNINGS, v.Warnings);
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        // Counting up from the first id works only while the letter ids, and likewise the share
        // ids, are consecutive in the resource header.
        SetMonitorItemText(m_hWnd, IDC_GANTU_MON_LETTER_A + i, v.Letters[i]);
        SetMonitorItemText(m_hWnd, IDC_GANTU_MON_SHARE_A + i, v.Shares[i]);
        if (HWND share = ::GetDlgItem(m_hWnd, IDC_GANTU_MON_SHARE_A + i)) ::EnableWindow(share, v.ShareEnabled[i]);
    }
    // Decoding the errors is enabled at every refresh, also without an error, while decoding the
    // warnings needs a warning code. Stop and resume are not in the table, so a refresh does not
    // disable them during a run.
    const std::pair<UINT, bool> enabling[] = {{IDC_GANTU_MON_PURGE, v.Purge},
                                              {IDC_GANTU_MON_DECODE_ERRORS, true},
                                              {IDC_GANTU_MON_DECODE_WARNINGS, v.DecodeWarnings},
                                              {IDC_GANTU_MON_LOG, v.Log}};
    for (const auto& [id, enable] : enabling)
        KvoSetDlgItemState(m_hWnd, static_cast<int>(id), enable ? TRUE : FALSE, KVO_DLGITEM_MOVE_FOCUS);
    for (int i = 0; i < 3; ++i) m_Inputs[i].ShowState(v.Inputs[i]);
    m_Output.ShowState(v.Output);
    m_Output.SetAltIcons(v.OutputRemote);
}

// ---- commands ----------------------------------------------------------------------------------

bool CGantuMonitorPanel::OnCommand(UINT id, UINT code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_GANTU_MON_STOP: OnStop(); return true;
    case IDC_GANTU_MON_PURGE: OnPurge(); return true;
    case IDC_GANTU_MON_RESUME: OnResume(); return true;
    case IDC_GANTU_MON_OUTPUT: OnOutputToggle(); return true;
    case IDC_GANTU_MON_LEARNING: OnLearning(); return true;
    case IDC_GANTU_MON_DECODE_ERRORS: OnDecodeErrors(); return true;
    case IDC_GANTU_MON_DECODE_WARNINGS: OnDecodeWarnings(); return true;
    case IDC_GANTU_MON_SOLVENT_VOLUMES: OnSolventVolumes(); return true;
    case IDC_GANTU_MON_INFO: OnInfo(); return true;
    case IDC_GANTU_MON_LOG: OnLog(); return true;
    default: return false;
    }
}

// Finds the master itself, so it does not depend on a lookup by the caller; without one it returns
// false and sends nothing.
bool CGantuMonitorPanel::StopPump() {
    CGantu_LC* master = GetMaster();
    if (!master) return false;
    CGantu_LCProtocol protocol(master);
    return protocol.StopPump(true, kStopControl);
}

void CGantuMonitorPanel::OnStop() {
    CGantu_LC* master = GetMaster();
    if (!master) return;
    // Filed before anything is sent, so the operator's action is on record even when the pump does
    // not answer.
    ReportAction(IDS_GANTU_MON_STOPPED, IDS_GANTU_MON_AUX_STOPPED);
    // A gradient program still running would set the flow again at its
    // next step: the user's stop ends it first.
    master->StopGradient();
    StopPump();
}

void CGantuMonitorPanel::OnResume() {
    CGantu_LC* master = GetMaster();
    if (!master) return;
    ReportAction(IDS_GANTU_MON_RESUMED, IDS_GANTU_MON_AUX_RESUMED);
    // The stop has to come before the initial conditions: in the other order it would end the flow
    // they have just set.
    StopPump();
    // The method's initial conditions again (the auxiliary pump its initial
    // flow): the pump goes back to where a run would start it.
    master->ActivateMethod(master->GetCurrentMethod(), false);
}

// The new value comes from the reported bit, not from the last click. Two quick clicks while the
// state still reports 0 therefore both ask for on.
void CGantuMonitorPanel::OnOutputToggle() {
    CGantuDevice* device = GetGantuDevice();
    if (!device) return KvoAssertFailed(kSource, __LINE__, L"pD!=0");
    if (!GetMaster()) return;
    CGantu_LCState* state = GetMasterState();
    if (!state) return;
    // The user asks for the other state than the pump last reported.
    const bool on = (state->GetDigitalOutput() & 1) == 0;
    // In demo mode the simulated line is set directly, without going through the device's protocol
    // object.
    if (IsDemoMode())
        device->SetSimulatedOutput(on ? 1 : 0);
    else
        device->GetGantuProtocol()->SetDigitalOutput(on);
}

void CGantuMonitorPanel::OnLearning() {
    CGantu_LC* master = GetMaster();
    CGantu_LCState* state = master ? GetMasterState() : nullptr;
    if (!state) return;
    // This one copy decides both the mode check and the direction. A poll that arrives while a
    // question is open can't turn a confirmed stop into a start.
    const PumpStatus status = state->GetStatus();
    if (status.CompensationMode == 0) {
        MessageBox(Text(IDS_GANTU_MON_NO_LEARNING), IDS_GANTU_MON_START_LEARNING, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!ConfirmWhileBusy(IDS_GANTU_MON_ASK_LEARNING, IDS_GANTU_MON_START_LEARNING)) return;
    const bool learning = status.Warnings.IsSet(kLearningWarning);
    // Asked only while the pump learns. No does not cancel: it leaves keep false, and learning
    // then ends with its result dropped. So Yes leads to code 109, No to 105, and a pump that is
    // not learning gets 104 without this question.
    const bool keep = learning && MessageBox(Text(IDS_GANTU_MON_ASK_STORE_LEARNED), IDS_GANTU_MON_STOP_LEARNING,
                                             MB_YESNO | MB_ICONQUESTION) == IDYES;
    // Demo mode goes through the same questions, but no control is sent.
    if (IsDemoMode()) return;
    CGantu_LCProtocol protocol(master);
    protocol.SendControl(GantuLearningControlCode(learning, keep));
}

void CGantuMonitorPanel::OnDecodeErrors() {
    CGantu_LC* master = GetMaster();
    CGantu_LCState* state = master ? GetMasterState() : nullptr;
    if (!state) return;
    CCodeIndexList errors;
    // Taken into a local list before the acknowledgement goes out, so the box shows the errors as
    // they stood at the click.
    state->GetErrorList(errors);
    // The pump takes the errors as seen once the list is taken.
    if (!IsDemoMode()) CGantu_LCProtocol(master).SendControl(GANTU_CONTROL_ERRORS_TAKEN);
    // The text is complete before the box opens; errors that arrive while it is open do not appear
    // in it.
    MessageBox(FormatCodeLines(errors, [state](int code) { return state->GetErrorText(code); },
                               Text(IDS_GANTU_MON_NO_ERROR)),
               IDS_GANTU_MON_DECODE_ERRORS, MB_OK);
}

// Unlike the errors, warnings are not acknowledged: nothing is sent, so no check for demo mode is
// needed.
void CGantuMonitorPanel::OnDecodeWarnings() {
    CGantu_LCState* state = GetMasterState();
    if (!state) return;
    CCodeIndexList warnings;
    state->GetWarningList(warnings);
    MessageBox(FormatCodeLines(warnings, [state](int code) { return state->GetWarningText(code); },
                               Text(IDS_GANTU_MON_NO_WARNING)),
               IDS_GANTU_MON_DECODE_WARNINGS, MB_OK);
}

// Collects the dialog's start values from the configured limits, the state and, outside demo mode,
// the pump. No flow or purge request is set before the user confirms with OK.
void CGantuMonitorPanel::OnPurge() {
    CGantuDevice* device = GetGantuDevice();
    if (!device) return KvoAssertFailed(kSource, __LINE__, L"pD!=0");
    CGantu_LC* master = GetMaster();
    CGantu_LCState* state = master ? GetMasterState() : nullptr;
    if (!state) return;
    // The button is disabled during a run; a click that reaches the panel
    // anyway does not purge under a running method.
    if (IsBusy()) return;

    PumpLimits limits;
    {
        // The lock covers only the copy of the limits. Held any longer, it would block other users
        // of the configuration through the pump exchange and for as long as the dialog stays open.
        CSingleLock lock(&device->GetDeviceLock(), TRUE);
        const CGantuROConfig* ro = device->GetROConfig();
        if (!ro) return KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
        limits = ro->m_Limits;
    }
    double statePressure = 0.0;
    state->GetPurgeRequest(&statePressure);
    double pumpFlow = 0.0, pumpPressure = 0.0;
    BYTE minutes = 0;
    // Tells real pump values from the zeros above. In demo mode or after a failed read, null
    // pointers are passed on below, so the zeros are not offered as the pump's settings.
    const bool read = !IsDemoMode() && CGantu_LCProtocol(master).ReadPurge(&pumpFlow, &pumpPressure, &minutes);
    bool enabled[GANTU_CHANNELS] = {};
    const long count = std::min<long>(device->ChannelCount(GANTU_CLSID_LC), GANTU_CHANNELS);
    for (long i = 0; i < count; ++i) {
        CSubDevice* channel = device->GetSubDevice(i, GANTU_CLSID_LC);
        enabled[i] = channel && channel->IsEnabled();
    }
    const PumpStatus status = state->GetStatus();
    const GantuPurgeSetup setup = GantuPurgeStartValues(limits, statePressure, read ? &pumpFlow : nullptr,
                                                        read ? &pumpPressure : nullptr, status.Shares, enabled);
    long flowUnit = 0, pressureUnit = 0;
    GetUserUnits(flowUnit, pressureUnit);
    CGantuPurgeAuxLCDialog dialog(setup, flowUnit, pressureUnit, CWnd::FromHandle(m_hWnd));
    // OK without a chosen solvent gives a negative index and is treated like Cancel.
    if (dialog.DoModal() != IDOK || dialog.GetSolvent() < 0) return;

    // Comes after the dialog, so a cancelled purge is not filed as an action.
    ReportAction(IDS_GANTU_MON_PURGED, IDS_GANTU_MON_AUX_PURGED);
    // The whole purge flow through the chosen solvent; the next apply turns
    // the request into stop, purge settings, purge on, flow and run.
    for (long i = 0; i < count; ++i)
        if (auto* channel = dynamic_cast<CLCSubDevice*>(device->GetSubDevice(i, GANTU_CLSID_LC)))
            channel->SetSetFlow(i == dialog.GetSolvent() ? dialog.GetFlow() : 0.0);
    // The flows and the request must both be in place before the apply. With solvent 1 and a flow
    // of 2.0 on four channels, the loop above has set 0, 2.0, 0 and 0.
    state->SetPurgeRequest(true, dialog.GetPressure());
    CGantu_LCProtocol(master).ApplyFlowAndComposition(true);
}

void CGantuMonitorPanel::OnSolventVolumes() {
    CGantuDevice* device = GetGantuDevice();
    if (!device) return KvoAssertFailed(kSource, __LINE__, L"pD!=0");
    CGantu_LC* master = GetMaster();
    if (!master) return;
    if (!ConfirmWhileBusy(IDS_GANTU_MON_ASK_SOLVENT_VOLUMES, IDS_GANTU_MON_SOLVENT_VOLUMES)) return;

    // The configuration's volumes, or the pump's own when it tells them.
    double volumes[GANTU_CHANNELS] = {};
    {
        CSingleLock lock(&device->GetDeviceLock(), TRUE);
        CGantuROConfig* ro = device->GetROConfig();
        if (!ro) return KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
        for (int i = 0; i < GANTU_CHANNELS; ++i) volumes[i] = ro->GetSolventVolume(i);
    }
    // Fetches the configuration anew under the lock at each call, because the lock taken above is
    // released by then. Without a configuration it does nothing.
    auto store = [device](const double* values) {
        CSingleLock lock(&device->GetDeviceLock(), TRUE);
        if (CGantuROConfig* ro = device->GetROConfig())
            for (int i = 0; i < GANTU_CHANNELS; ++i) ro->SetSolventVolume(i, values[i]);
    };
    CGantu_LCProtocol protocol(master);
    // Read into an array of its own, so a failed read leaves the configured volumes as the
    // dialog's start values. Volumes that did come are stored at once and therefore remain even if
    // the dialog is cancelled.
    if (double pump[GANTU_CHANNELS]; !IsDemoMode() && protocol.ReadSolventVolumes(pump)) {
        std::copy(pump, pump + GANTU_CHANNELS, volumes);
        store(volumes);
    }
    CGantuSolVolumeLCDialog dialog(volumes, CWnd::FromHandle(m_hWnd));
    if (dialog.DoModal() != IDOK) return;
    // Only volumes the pump took are kept: the configuration tells what the
    // pump counts down from.
    if (!IsDemoMode() && !protocol.WriteSolventVolumes(dialog.GetVolumes())) {
        MessageBox(Text(IDS_GANTU_MON_SOLVENT_VOLUMES_FAILED), IDS_GANTU_MON_WARNING, MB_OK | MB_ICONERROR);
        return;
    }
    // Reached in demo mode without any write to a pump, so there the user's volumes go straight
    // into the configuration.
    store(dialog.GetVolumes());
}

// Hands the opener the master, whichever channel is shown. The flow unit is fetched only because
// GetUserUnits delivers both.
void CGantuMonitorPanel::OnInfo() {
    CGantu_LC* master = GetMaster();
    if (!master || !ConfirmWhileBusy(IDS_GANTU_MON_ASK_INFO, IDS_GANTU_MON_WARNING)) return;
    long flowUnit = 0, pressureUnit = 0;
    GetUserUnits(flowUnit, pressureUnit);
    // Calling an empty std::function throws, so a cleared opener makes the click do nothing.
    if (m_OpenInfo) m_OpenInfo(m_hWnd, master, pressureUnit);
}

// The question here depends on IsBusy, the button's enabling on IsBusyCondition2, so the log
// button can be usable and still ask first.
void CGantuMonitorPanel::OnLog() {
    CGantu_LC* master = GetMaster();
    if (!master || !ConfirmWhileBusy(IDS_GANTU_MON_ASK_LOG, IDS_GANTU_MON_WARNING)) return;
    long flowUnit = 0, pressureUnit = 0;
    GetUserUnits(flowUnit, pressureUnit);
    if (m_OpenLog) m_OpenLog(m_hWnd, master, pressureUnit);
}

// The channel must not be null, since it is used unchecked; OnInfo has tested the master before it
// calls.
void CGantuMonitorPanel::OpenGantuInfoDialog(HWND owner, CSubDevice* channel, long pressureUnit) {
    CGantuReportProtocol protocol(channel);
    protocol.SetPressureUnit(pressureUnit);
    const DeviceReportHeader h = CGantuReportProtocol::MakeReportHeader(channel->GetDevice(), kModuleName);
    DeviceInfoReport report(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                            h.GetDriver());
    CGantuDevInfoDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(owner);
    // The dialog gets pointers to objects on this stack. That holds because DoModal returns only
    // after the dialog has closed, so they outlive its use of them.
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
}

// Same build-up and lifetimes as the information dialog, with a log report made from the header
// instead. The channel must not be null here either.
void CGantuMonitorPanel::OpenGantuLogDialog(HWND owner, CSubDevice* channel, long pressureUnit) {
    CGantuReportProtocol protocol(channel);
    protocol.SetPressureUnit(pressureUnit);
    const DeviceReportHeader h = CGantuReportProtocol::MakeReportHeader(channel->GetDevice(), kModuleName);
    DeviceLogReport report = CGantuReportProtocol::MakeLogReport(h);
    CGantuDevLogDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(owner);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
}
