/*
 * Shows the detector's live state in a monitor window and carries out its buttons. Bind supplies
 * the window, device and subdevice that the rest relies on; InitControls sets the first look, and
 * DoDataExchange attaches the controls and redraws the items from a fresh copy of the device's
 * data. OnCommand passes a click to its handler, which looks the device up again before it acts.
 * Lamp commands just send, and the panel changes when a later refresh reads the new state.
 * Autozero, Info and Log ask the user first while the subdevice is busy.
 */
#include "Tavra_DetectorMonitorPanel.h"

#include <afxwin.h>

#include "BitMaskList.h"
#include "CtrlApp.h"
#include "DetectorState.h"
#include "Messages.h"
#include "DataClass.h"
#include "SDKFunctions.h"
#include "TavraAllData.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "TavraProtocol.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "Tavra_Detector.h"
#include "Tavra_DetectorMonitorDialogs.h"
#include "kvobase.h"
#include "monitor_ids.h"

namespace {

constexpr LPCTSTR kSource = L"Tavra_Detector\\COMTavra_DetectorMonitor";
constexpr LPCTSTR kNoValue = L"---";
// The errors and warnings items name this many codes, then "...".
constexpr int kListedCodes = 3;

// Reports the failed check and answers false.
bool Check(bool ok, int line, LPCTSTR expression) {
    // The callers pass __LINE__ and the expression's text themselves, because __LINE__ in here
    // would name this helper for each failure.
    if (!ok) KvoAssertFailed(kSource, line, expression);
    return ok;
}

// A channel value as the panel shows it: the value with three decimals and
// the point's error code when it has one; nothing to show while the lamps
// are off or the instrument starts.
CString FormatValue(BYTE deviceState, double value, DWORD code) {
    // The test relies on the numeric order of the states: all those up to and including
    // TAVRA_STATE_LAMP_OFF show no value, so a renumbering would change what the panel displays.
    if (deviceState <= TAVRA_STATE_LAMP_OFF) return kNoValue;
    CString text;
    text.Format(L"%.3lf", value);
    // A value of 1.23456 with code 16 reads "1.235 (0x10)"; with code 0 it reads "1.235".
    if (code != 0) {
        CString suffix;
        suffix.Format(L" (0x%X)", code);
        text += suffix;
    }
    return text;
}

// The math functions' names; M2 knows six, so its codes 6 and 7 show nothing.
CString MathFunctionName(int channel, LONG code) {
    // The mask keeps the low three bits, so the index stays within 0 to 7 whatever the instrument
    // sends; a code of 9 becomes 1. Adding it to the first id requires each function's string ids
    // to be consecutive.
    const int index = static_cast<int>(code & 7);
    if (channel == 0) return LoadModuleString(IDS_TAVRA_MON_M1_FIRST + index);
    return index < 6 ? LoadModuleString(IDS_TAVRA_MON_M2_FIRST + index) : CString();
}

}  // namespace

// DoDataExchange attaches the id at position i to m_Buttons[i], so reordering this list moves the
// ids to other button members.
const UINT CTavra_DetectorMonitorPanel::kButtonIds[BUTTON_COUNT] = {
    IDC_TAVRA_MON_LAMPS_OFF,       IDC_TAVRA_MON_LAMP_D2,          IDC_TAVRA_MON_LAMP_W, IDC_TAVRA_MON_LAMPS_BOTH,
    IDC_TAVRA_MON_AUTOZERO,        IDC_TAVRA_MON_DECODE_ERRORS,    IDC_TAVRA_MON_DECODE_WARNINGS,
    IDC_TAVRA_MON_INFO,            IDC_TAVRA_MON_LOG,              IDC_TAVRA_MON_SCAN};

// ---- accessors ---------------------------------------------------------------------------------

void CTavra_DetectorMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    // The pointers are kept as given and cast anew by the accessors, so binding another device
    // takes effect at the next use. A null or a foreign type is accepted here and shows up later
    // as a null from the typed accessors.
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

CTavraDevice* CTavra_DetectorMonitorPanel::GetTypedDevice() const { return dynamic_cast<CTavraDevice*>(m_pDevice); }

CTavra_Detector* CTavra_DetectorMonitorPanel::GetTypedSubDevice() const {
    return dynamic_cast<CTavra_Detector*>(m_pSubDevice);
}

CBasePoolMethod* CTavra_DetectorMonitorPanel::GetMethod() const {
    return m_pSubDevice ? m_pSubDevice->m_pMethod : nullptr;
}

CTavraRWConfig* CTavra_DetectorMonitorPanel::GetRWConfig() const {
    CTavraDevice* device = GetTypedDevice();
    return device ? device->GetRWConfig() : nullptr;
}

CTavraROConfig* CTavra_DetectorMonitorPanel::GetROConfig() const {
    CTavraDevice* device = GetTypedDevice();
    return device ? device->GetROConfig() : nullptr;
}

bool CTavra_DetectorMonitorPanel::IsBusy() const {
    // Without a subdevice or a state the answer is not busy, and ConfirmWhileBusy then asks
    // nothing.
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    return state && state->IsBusy();
}

int CTavra_DetectorMonitorPanel::MessageBox(const CString& text, const CString& caption, UINT type) const {
    // A window that no longer exists is replaced by no owner, so the message still appears.
    return ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text, caption, type);
}

void CTavra_DetectorMonitorPanel::SetItemText(int id, const CString& text) const {
    SetMonitorItemText(m_hWnd, id, text);
}

void CTavra_DetectorMonitorPanel::SetLampState(CDigIcon3Button& lamp, BYTE status) {
    // Status 0 and 1 keep their meaning and anything else becomes 2, so a status of 5 looks the
    // same as a status of 2.
    const int state = status == 0 ? 0 : status == 1 ? 1 : 2;
    // An unchanged lamp returns here, which spares a repaint, and its flicker, at each refresh.
    if (state == lamp.m_nState) return;
    lamp.m_nState = state;
    // The state is stored even when the control has no window yet; only the repaint needs the
    // handle.
    if (lamp.GetSafeHwnd()) lamp.Invalidate(TRUE);
}

// ---- reset and refresh -------------------------------------------------------------------------

void CTavra_DetectorMonitorPanel::InitControls() {
    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD")) return;
    const TAVRA_ALL_DATA all = device->GetAllData();
    const BYTE inputs = all.StatusHeader[TAVRA_SH_INPUTS];
    // An input byte of 2 has bit 0 clear and bit 1 set, so the first lamp lights and the second
    // stays dark.
    for (int i = 0; i < 2; ++i) {
        m_Inputs[i].SetClickable(false);
        // The inputs are active low: a clear bit lights the lamp.
        m_Inputs[i].ShowState((inputs >> i & 1) == 0);
    }
    // The output's lamp follows the output, as every later refresh shows it
    // (not the first input's bit, which would show a wrong state until then).
    m_Output.SetClickable(false);
    m_Output.ShowState((all.StatusHeader[TAVRA_SH_OUTPUT] & 1) != 0);
    // Both lamps start in state 0 whatever the status header says; the first complete
    // DoDataExchange brings in the reported states.
    SetLampState(m_D2Lamp, 0);
    SetLampState(m_WLamp, 0);
    if (HWND test = ::GetDlgItem(m_hWnd, IDC_TAVRA_MON_TEST)) ::ShowWindow(test, SW_HIDE);
}

void CTavra_DetectorMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    // The controls are attached ahead of the checks, so a missing device or method still leaves
    // them bound and stops only the refresh.
    for (int i = 0; i < BUTTON_COUNT; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    DDX_Control(pDX, IDC_TAVRA_MON_D2_INDICATOR, m_D2Lamp);
    DDX_Control(pDX, IDC_TAVRA_MON_W_INDICATOR, m_WLamp);
    DDX_Control(pDX, IDC_TAVRA_MON_INPUT1, m_Inputs[0]);
    DDX_Control(pDX, IDC_TAVRA_MON_INPUT2, m_Inputs[1]);
    DDX_Control(pDX, IDC_TAVRA_MON_OUTPUT1, m_Output);
    // A handle given by Bind wins; the dialog's own is taken over only when there is none, because
    // the item calls below need m_hWnd.
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD")) return;
    CTavra_Detector* sub = GetTypedSubDevice();
    if (!Check(sub != nullptr, __LINE__, L"pSD")) return;
    IState* state = sub->GetState();
    // From here each failed check ends the refresh before an item is written, so the panel keeps
    // its previous contents as a whole instead of mixing old and new.
    if (!Check(state != nullptr, __LINE__, L"pSt")) return;
    // This configuration, and the specific part of the method further down, are only required to
    // exist: nothing below reads them.
    if (!Check(sub->GetSubDeviceRWConfig() != nullptr, __LINE__, L"p")) return;
    CBasePoolMethod* method = GetMethod();
    if (!Check(method != nullptr, __LINE__, L"GetMethod()")) return;
    auto* common = dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon());
    if (!Check(common != nullptr, __LINE__, L"pC")) return;
    if (!Check(method->GetSpecific() != nullptr, __LINE__, L"pS")) return;
    if (!Check(GetRWConfig() != nullptr, __LINE__, L"pRW")) return;

    // One consistent view of what the runtime's threads write meanwhile.
    const TAVRA_ALL_DATA all = device->GetAllData();
    const CBitMask64 errors = device->GetActiveErrors();
    const CBitMask64 warnings = device->GetActiveWarnings();
    bool secLamp = false;
    LONG channels = 0;
    LONG mathChannels = 0;
    {
        // The lock covers only the copying of a few values into locals, so the slower window calls
        // below run without it. The configurations are fetched again under the lock, and a missing
        // one leaves the defaults: no second lamp and no channels.
        CSingleLock lock(device->GetLock(), TRUE);
        if (CTavraROConfig* ro = device->GetROConfig()) secLamp = ro->m_Capabilities.IsSecLamp;
        if (CTavraRWConfig* rw = device->GetRWConfig()) {
            channels = rw->m_nChannels;
            mathChannels = rw->m_nMathChannels;
        }
    }
    const BYTE deviceState = all.StatusHeader[TAVRA_SH_STATE];

    SetItemText(IDC_TAVRA_MON_STATE, GetDeviceStateText(deviceState));
    SetLampState(m_D2Lamp, all.StatusHeader[TAVRA_SH_D2_LAMP]);
    SetLampState(m_WLamp, all.StatusHeader[TAVRA_SH_W_LAMP]);

    const bool idle = !state->IsBusy();
    // The W lamp needs the second lamp in the capability record as well as an idle subdevice; this
    // flag carries both conditions for the two buttons that switch it on.
    const bool wAllowed = secLamp && idle;
    CDetectorState* detectorState = dynamic_cast<CDetectorState*>(state);
    // A state of another class fails the cast and counts as no flag, which leaves Info and Log
    // available.
    const bool detectorFlag = detectorState && detectorState->IsDetectorFlag();
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_LAMPS_OFF, idle, 1);
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_LAMP_D2, idle, 1);
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_LAMP_W, wAllowed, 1);
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_LAMPS_BOTH, idle && wAllowed, 1);
    // Autozero follows the instrument's state and not the busy flag, so it can be available while
    // the subdevice is busy; OnAutozero then asks for confirmation.
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_AUTOZERO, IsStateReady(deviceState), 1);
    // Stays available with an empty error list, because its handler also sends the acknowledgement
    // and has a text for the case without errors.
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_DECODE_ERRORS, TRUE, 1);
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_DECODE_WARNINGS, warnings.HighestSetBit() != 0, 1);
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_SCAN, FALSE, 1);
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_INFO, !detectorFlag, 1);
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_LOG, !detectorFlag, 1);

    SetItemText(IDC_TAVRA_MON_ERRORS, FormatBitMaskList(errors, kListedCodes));
    SetItemText(IDC_TAVRA_MON_WARNINGS, FormatBitMaskList(warnings, kListedCodes));

    for (int i = 0; i < TAVRA_DETECTOR_CHANNELS; ++i) {
        CString wavelength;
        wavelength.Format(L"%u nm", static_cast<unsigned>(all.DetectorWL[i]));
        SetItemText(IDC_TAVRA_MON_WL_FIRST + i, wavelength);
        // The wavelength is written for all detector channels, but the item is active only below
        // the configured number: with m_nChannels at 4, indices 0 to 3 are active. The item ids
        // must run on without gaps for the sums to hit the right item.
        KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_WL_FIRST + i, i < channels, 1);
        SetItemText(IDC_TAVRA_MON_VALUE_FIRST + i,
                    FormatValue(deviceState, all.DetectorValue[i], static_cast<DWORD>(all.DetectorPointError[i])));
    }
    SetItemText(IDC_TAVRA_MON_M1_FUNCTION, MathFunctionName(0, all.MathFunction[0]));
    // M1 needs at least one configured math channel and M2 at least two; names and values are
    // written in either case.
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_M1_FUNCTION, mathChannels > 0, 1);
    SetItemText(IDC_TAVRA_MON_M2_FUNCTION, MathFunctionName(1, all.MathFunction[1]));
    KvoSetDlgItemState(m_hWnd, IDC_TAVRA_MON_M2_FUNCTION, mathChannels > 1, 1);
    SetItemText(IDC_TAVRA_MON_M1_VALUE,
                FormatValue(deviceState, all.MathValue[0], static_cast<DWORD>(all.MathPointError[0])));
    SetItemText(IDC_TAVRA_MON_M2_VALUE,
                FormatValue(deviceState, all.MathValue[1], static_cast<DWORD>(all.MathPointError[1])));

    const BYTE inputs = all.StatusHeader[TAVRA_SH_INPUTS];
    for (int i = 0; i < 2; ++i) m_Inputs[i].ShowState((inputs >> i & 1) == 0);
    // Remote mode: the output is the user's to switch, so it looks like a
    // push button.
    m_Output.SetClickable(common->m_ConfigPars.nDigitalOutputMode == 1);
    // A set bit means the output is on, the opposite sense of the inputs above.
    m_Output.ShowState((all.StatusHeader[TAVRA_SH_OUTPUT] & 1) != 0);

    CString parameters;
    // The loaded string is itself the format, so its placeholders must match the types of both
    // rates and a floating-point number, in this order. The time constant is shown in seconds: 10
    // ms becomes 0.01.
    parameters.Format(LoadModuleString(IDS_TAVRA_MON_PARAMETERS), all.ChannelRate, all.SpectrumRate,
                      common->m_ConfigPars.wTimeConstant / 1000.0);
    SetItemText(IDC_TAVRA_MON_PARAMETERS, parameters);
}

// ---- commands ----------------------------------------------------------------------------------

bool CTavra_DetectorMonitorPanel::OnCommand(UINT id, UINT code) {
    // Notifications other than a click are left to the caller. False does not prove that an id is
    // unknown: it also comes back when a handler's check fails or the user declines.
    if (code != BN_CLICKED) return false;
    switch (id) {
    // The mask has one bit for each lamp, 1 for D2 and 2 for W, so 3 asks for both and 0 switches
    // both off.
    case IDC_TAVRA_MON_LAMPS_OFF: return SetLamps(0);
    case IDC_TAVRA_MON_LAMP_D2: return SetLamps(1);
    case IDC_TAVRA_MON_LAMP_W: return SetLamps(2);
    case IDC_TAVRA_MON_LAMPS_BOTH: return SetLamps(3);
    case IDC_TAVRA_MON_AUTOZERO: return OnAutozero();
    case IDC_TAVRA_MON_OUTPUT1: return OnOutput1();
    case IDC_TAVRA_MON_DECODE_ERRORS: return OnDecodeErrors();
    case IDC_TAVRA_MON_DECODE_WARNINGS: return OnDecodeWarnings();
    case IDC_TAVRA_MON_INFO: return OnInfo();
    case IDC_TAVRA_MON_LOG: return OnLog();
    default: return false;
    }
}

bool CTavra_DetectorMonitorPanel::SetLamps(BYTE mask) {
    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    // The answer shows in the lamps' states of the next refresh.
    CTavraProtocol protocol(device);
    protocol.SetLamps(mask);
    return true;
}

bool CTavra_DetectorMonitorPanel::ConfirmWhileBusy(UINT question, UINT audit) {
    if (!IsBusy()) return true;
    // No is the default button, so a stray Enter does not disturb a running analysis.
    if (MessageBox(LoadModuleString(question), LoadModuleString(IDS_TAVRA_MON_WARNING),
                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return false;
    // The event is reported after the user's Yes and before the caller acts, so a declined
    // question leaves no entry, and neither does a command given while idle.
    KvoReportSubDeviceEvent(m_pSubDevice, 3, 0, 0, audit);
    return true;
}

bool CTavra_DetectorMonitorPanel::OnAutozero() {
    if (!Check(GetTypedSubDevice() != nullptr, __LINE__, L"pSD!=0")) return false;
    if (!ConfirmWhileBusy(IDS_TAVRA_MON_ASK_AUTOZERO, IDS_TAVRA_MON_AUDIT_AUTOZERO)) return false;
    // The device is looked up after the question, because the message box runs a message loop of
    // its own and the binding may have changed by the time it closes.
    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    CTavraProtocol protocol(device);
    protocol.StartAutozero();
    return true;
}

bool CTavra_DetectorMonitorPanel::OnOutput1() {
    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    if (!Check(m_Output.GetSafeHwnd() != nullptr, __LINE__, L"pB!=0")) return false;
    // The new level is the inverse of the one in the device's data, so the panel keeps no copy of
    // its own: bit 0 set asks for 0, clear asks for 1.
    const BYTE outputs = device->WithAllData([](const TAVRA_ALL_DATA& all) { return all.StatusHeader[TAVRA_SH_OUTPUT]; });
    device->SetOutput(0, (outputs & 1) ? 0 : 1);
    return true;
}

bool CTavra_DetectorMonitorPanel::OnDecodeErrors() {
    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    // The list is taken first: the acknowledgement clears what is no longer
    // active, and the user asked about what was shown.
    const CBitMask64 errors = device->GetActiveErrors();
    {
        // The inner block ends the protocol object before the message box opens, so it does not
        // stay alive for as long as the user reads the list.
        CTavraProtocol protocol(device);
        protocol.ClearErrors();
    }
    ShowCodeList(errors, &GetErrorText, IDS_TAVRA_MON_NO_ERROR, IDS_TAVRA_MON_DECODE_ERRORS);
    return true;
}

bool CTavra_DetectorMonitorPanel::OnDecodeWarnings() {
    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    // Warnings are only read and listed; unlike the errors, they are not acknowledged to the
    // instrument.
    ShowCodeList(device->GetActiveWarnings(), &GetWarningText, IDS_TAVRA_MON_NO_WARNING, IDS_TAVRA_MON_DECODE_WARNINGS);
    return true;
}

void CTavra_DetectorMonitorPanel::ShowCodeList(const CBitMask64& mask, CString (*codeText)(int, bool), UINT none,
                                               UINT caption) const {
    CCodeIndexList codes;
    BitMaskToIndexList(mask, codes);
    CString text;
    // The list is walked from its end, so the last index it holds becomes the first line. Each
    // code is padded to three digits: 7 is written as 007.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        CString line;
        line.Format(L"%03d: %s\r\n", static_cast<int>(*it), static_cast<LPCTSTR>(codeText(*it, true)));
        text += line;
    }
    // With no codes the loop has added nothing, and the caller's own text takes the place of an
    // empty box.
    if (codes.empty()) text = LoadModuleString(none);
    MessageBox(text, LoadModuleString(caption), MB_OK);
}

bool CTavra_DetectorMonitorPanel::OnInfo() { return ShowDeviceDialog(false); }

bool CTavra_DetectorMonitorPanel::OnLog() { return ShowDeviceDialog(true); }

bool CTavra_DetectorMonitorPanel::ShowDeviceDialog(bool log) {
    CTavraDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    if (!Check(GetTypedSubDevice() != nullptr, __LINE__, L"pSD!=0")) return false;
    if (!Check(GetROConfig() != nullptr, __LINE__, L"pRO!=0")) return false;
    // One flag selects the question, the audit entry and the dialog, so the three have to be
    // changed together. Declining ends the call before a dialog or a protocol is created.
    if (!ConfirmWhileBusy(log ? IDS_TAVRA_MON_ASK_LOG : IDS_TAVRA_MON_ASK_INFO,
                          log ? IDS_TAVRA_MON_AUDIT_LOG : IDS_TAVRA_MON_AUDIT_INFO))
        return false;
    CWnd* parent = CWnd::FromHandle(m_hWnd);
    // The answer tells that the dialog ran, not how the user closed it.
    return log ? ShowTavraDeviceLogDialog(device, parent) : ShowTavraDeviceInfoDialog(device, parent);
}
