/*
 * Shows the detector's live status in a panel of controls and turns clicks on that panel into
 * instrument commands. A refresh runs through DoDataExchange: it gathers state, lamp configuration
 * and the latest absorbance into one input record, MakeUlvoMonitorView turns that into texts,
 * icons and enable flags without touching a window, and the rest writes them to the controls.
 * Clicks enter through OnCommand, whose handlers build a short-lived protocol object where they
 * need to talk to the instrument. Bind has to supply the device and subdevice first, since refresh
 * and commands find everything through them.
 */
#include "Ulvo_DetectorMonitorPanel.h"

#include "DeviceLogReport.h"
#include "DeviceReportHeader.h"
#include "Messages.h"
#include "Pipe.h"
#include "SDKFunctions.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoDetScanDlg.h"
#include "UlvoDevInfoDlg.h"
#include "UlvoDevLogDlg.h"
#include "UlvoErrorLog.h"
#include "UlvoROConfig.h"
#include "UlvoReportProtocol.h"
#include "UlvoTexts.h"
#include "Ulvo_Detector.h"
#include "Ulvo_DetectorProtocol.h"
#include "Ulvo_DetectorState.h"
#include "afxmt.h"
#include "kvobase.h"
#include "ulvo_monitor_ids.h"

namespace {

constexpr LPCTSTR kNoValue = L"---";
// The errors (warnings) item names this many numbers, then ",...".
constexpr int kListedCodes = 3;
// The method's output mode that leaves the output to the user.
constexpr long kOutputRemote = 1;
// What the runtime's run-event report records of the monitor's actions.
constexpr long kRunEventKind = 3;
constexpr WORD kIntensityScan = 1;

// States 0 and 1 select the icon of the same number and any other state shares icon 2, so a lamp
// reported as 3 gives 2.
int LampIcon(int lamp) { return IsZeroOrOne(lamp) ? lamp : 2; }

// The format must contain exactly one floating-point conversion, because the value goes through a
// variadic call that checks no types.
CString FormatValue(LPCTSTR format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

// The validity flag decides, not the number: an energy of 0 that is valid reads "0.00", while an
// invalid one reads "---" whatever it holds.
CString FormatEnergy(bool valid, double value) { return valid ? FormatValue(L"%.2lf", value) : CString(kNoValue); }

// On an overflow the value is ignored and a word takes its place; a status outside the three known
// ones shows dashes rather than a number that may mean nothing.
CString FormatAbsorbance(int status, double value) {
    switch (status) {
    case ULVO_DATA_OK: return FormatValue(L"%.3lf", value);
    case ULVO_DATA_NEG_OVERFLOW: return L"UNDER";
    case ULVO_DATA_POS_OVERFLOW: return L"OVER";
    default: return kNoValue;
    }
}

}  // namespace

// The result depends on the input alone, so the caller takes its snapshot first and the display
// rules can be checked without a panel.
UlvoMonitorView MakeUlvoMonitorView(const UlvoMonitorInput& in) {
    const CUlvoStatus& s = in.Status;
    UlvoMonitorView v;
    v.State = FormatStateText(s.m_nState);
    v.D2Icon = LampIcon(s.m_nD2Lamp);
    v.WIcon = LampIcon(s.m_nWLamp);
    // OnLamps asks no question during a run, so the lamp buttons are disabled while busy. Autozero
    // follows the instrument state instead, because OnAutozero asks for confirmation itself.
    v.LampsOff = !in.Busy;
    v.LampD2 = in.Lamps.IsD2Lamp && !in.Busy;
    v.LampW = in.Lamps.IsWLamp && !in.Busy;
    // Busy is already part of both terms; the button also needs both lamps fitted.
    v.LampsBoth = v.LampD2 && v.LampW;
    v.Autozero = IsStateReady(s.m_nState);
    v.Errors = FormatBitMaskList(s.m_Errors, kListedCodes);
    v.Warnings = FormatBitMaskList(s.m_Warnings, kListedCodes);
    // Index 0 is a warning too, so only a negative value disables the button.
    v.DecodeWarnings = in.HighestWarning >= 0;
    // CUlvo_Detector holds this flag from the run's start until its end, stop, abort or cancel, so
    // the report reads are unavailable for that whole time.
    v.Info = v.Log = !in.DetectorFlag;
    v.Scan = !in.DetectorFlag && IsStateReady(s.m_nState);
    v.Wavelength = FormatValue(L"%.0lf", s.m_dWavelength);
    v.Absorbance = FormatAbsorbance(in.AbsorbanceStatus, in.Absorbance);
    // A set input bit means the input reads 0.
    for (int i = 0; i < 2; ++i) v.Inputs[i] = (s.m_nDigIn >> i & 1) == 0;
    // The output bit is taken as it is, unlike the inputs: m_nDigIn 2 gives Inputs true and false,
    // while m_nDigOut 1 gives Output true.
    v.Output = (s.m_nDigOut & 1) != 0;
    v.OutputRemote = in.DOutMode == kOutputRemote;
    v.Reference = FormatEnergy(s.m_bReferenceValid, s.m_dReference);
    v.Sample = FormatEnergy(s.m_bSampleValid, s.m_dSample);
    return v;
}

// Walks the list from its end, so a rising list shows the highest code first: 2 and 15 give a line
// "015: ..." followed by "002: ...". An empty list returns the caller's `none` text, so the
// message box is not blank.
CString FormatUlvoCodeLines(const CCodeIndexList& rising, CString (*text)(int, bool), const CString& none) {
    if (rising.empty()) return none;
    CString lines;
    for (auto it = rising.rbegin(); it != rising.rend(); ++it) {
        CString line;
        line.Format(L"%03d: %s\n", static_cast<int>(*it), text(static_cast<int>(*it), true).GetString());
        lines += line;
    }
    return lines;
}

// Position matters: DoDataExchange binds entry i to m_Buttons[i], so the order here must stay in
// step with the button indices of the class.
const UINT CUlvo_DetectorMonitorPanel::kButtonIds[BUTTON_COUNT] = {
    IDC_ULVO_MON_LAMPS_OFF,       IDC_ULVO_MON_LAMP_D2,          IDC_ULVO_MON_LAMP_W, IDC_ULVO_MON_LAMPS_BOTH,
    IDC_ULVO_MON_AUTOZERO,        IDC_ULVO_MON_DECODE_ERRORS,    IDC_ULVO_MON_DECODE_WARNINGS,
    IDC_ULVO_MON_INFO,            IDC_ULVO_MON_LOG,              IDC_ULVO_MON_SCAN};
const UINT CUlvo_DetectorMonitorPanel::kInputIds[2] = {IDC_ULVO_MON_INPUT1, IDC_ULVO_MON_INPUT2};

// ---- accessors ---------------------------------------------------------------------------------

void CUlvo_DetectorMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    // A null window is allowed here: DoDataExchange then takes the handle from the dialog it is
    // called for.
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

// Null when no subdevice is bound or it is of another type, so callers test the result.
CUlvo_Detector* CUlvo_DetectorMonitorPanel::GetDetector() const {
    return dynamic_cast<CUlvo_Detector*>(m_pSubDevice);
}

CUlvo_DetectorState* CUlvo_DetectorMonitorPanel::GetState() const {
    return m_pSubDevice ? dynamic_cast<CUlvo_DetectorState*>(m_pSubDevice->GetState()) : nullptr;
}

CUlvoROConfig* CUlvo_DetectorMonitorPanel::GetROConfig() const {
    return m_pDevice ? dynamic_cast<CUlvoROConfig*>(m_pDevice->GetROConfig()) : nullptr;
}

// Once the panel's window is gone the box opens without an owner instead of with a dead handle.
// The caption is a string id, the text is already finished.
int CUlvo_DetectorMonitorPanel::MessageBox(const CString& text, UINT caption, UINT type) const {
    return ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text, LoadUlvoString(caption), type);
}

void CUlvo_DetectorMonitorPanel::ShowIcon(CDigIcon3Button& lamp, int icon) {
    // The indicator keeps the icon it drew: only a change repaints it.
    if (lamp.m_nState == icon) return;
    // The icon is recorded even when the indicator has no window yet; only the repaint needs one.
    lamp.m_nState = icon;
    if (lamp.GetSafeHwnd()) lamp.Invalidate(TRUE);
}

// ---- initialisation and refresh ----------------------------------------------------------------

void CUlvo_DetectorMonitorPanel::InitControls() {
    CUlvo_DetectorState* state = GetState();
    if (!KVO_ASSERT_MSG(state != nullptr, L"pSt")) return;
    // Read once, so that both inputs are shown from the same byte.
    const BYTE digIn = state->GetDigIn();
    for (int i = 0; i < 2; ++i) m_Inputs[i].ShowState((digIn >> i & 1) == 0);
    // The output shows the output byte's bit as it is: the input byte and
    // an inverted bit would show the first input's line, upside down.
    m_Output.ShowState((state->GetDigOut() & 1) != 0);
    m_Output.SetClickable(true);
    // Both lamps start with icon 0 whatever the instrument reports; the first refresh that gets
    // past its checks sets the real ones.
    ShowIcon(m_D2Lamp, 0);
    ShowIcon(m_WLamp, 0);
    if (HWND test = ::GetDlgItem(m_hWnd, IDC_ULVO_MON_TEST)) ::ShowWindow(test, SW_HIDE);
}

void CUlvo_DetectorMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    for (int i = 0; i < BUTTON_COUNT; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    DDX_Control(pDX, IDC_ULVO_MON_D2_INDICATOR, m_D2Lamp);
    DDX_Control(pDX, IDC_ULVO_MON_W_INDICATOR, m_WLamp);
    for (int i = 0; i < 2; ++i) DDX_Control(pDX, kInputIds[i], m_Inputs[i]);
    DDX_Control(pDX, IDC_ULVO_MON_OUTPUT, m_Output);
    // Has to precede the item texts below, which are addressed through m_hWnd. A handle given to
    // Bind is kept.
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    // Any missing part ends the refresh here, with the controls bound but their contents left as
    // they were.
    CUlvo_DetectorState* pSt = GetState();
    if (!KVO_ASSERT_MSG(pSt != nullptr, L"pSt")) return;
    // A state was found, which proves m_pSubDevice is not null, so it is used from here on without
    // a test.
    ISubDeviceProtocol* p = m_pSubDevice->GetProtocol();
    if (!KVO_ASSERT_MSG(p != nullptr, L"p")) return;
    CBasePoolMethod* method = m_pSubDevice->m_pMethod;
    if (!KVO_ASSERT_MSG(method != nullptr, L"GetMethod()")) return;
    auto* pC = dynamic_cast<CUlvoCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT_MSG(pC != nullptr, L"pC")) return;
    if (!KVO_ASSERT_MSG(method->GetSpecific() != nullptr, L"pS")) return;

    UlvoMonitorInput input;
    pSt->GetStatus(input.Status);
    if (m_pDevice) {
        // Identification rewrites this configuration on the polling thread, so it is copied under
        // the device's lock. The lock ends with the block and is not held while the controls are
        // updated.
        CSingleLock lock(m_pDevice->GetLock(), TRUE);
        if (CUlvoROConfig* ro = GetROConfig()) input.Lamps = ro->m_HWConfig;
    }
    input.Busy = pSt->IsBusy();
    input.HighestWarning = pSt->GetHighestWarning();
    input.DetectorFlag = pSt->IsDetectorFlag();
    // The polling thread writes these two members; they are atomics and need no lock. Without a
    // detector the input's own initial values stand.
    if (CUlvo_Detector* detector = GetDetector()) {
        input.AbsorbanceStatus = detector->m_nDataStatus.load();
        input.Absorbance = detector->m_dLastValue.load();
    }
    input.DOutMode = pC->m_nDOutCfg;
    const UlvoMonitorView v = MakeUlvoMonitorView(input);

    SetMonitorItemText(m_hWnd, IDC_ULVO_MON_STATE, v.State);
    ShowIcon(m_D2Lamp, v.D2Icon);
    ShowIcon(m_WLamp, v.WIcon);
    // The error button stays enabled even with no error listed: its handler also acknowledges, and
    // has a text for the empty list.
    const std::pair<UINT, bool> enabling[] = {
        {IDC_ULVO_MON_LAMPS_OFF, v.LampsOff},         {IDC_ULVO_MON_LAMP_D2, v.LampD2},
        {IDC_ULVO_MON_LAMP_W, v.LampW},               {IDC_ULVO_MON_LAMPS_BOTH, v.LampsBoth},
        {IDC_ULVO_MON_AUTOZERO, v.Autozero},          {IDC_ULVO_MON_DECODE_ERRORS, true},
        {IDC_ULVO_MON_DECODE_WARNINGS, v.DecodeWarnings}, {IDC_ULVO_MON_INFO, v.Info},
        {IDC_ULVO_MON_LOG, v.Log},                    {IDC_ULVO_MON_SCAN, v.Scan}};
    for (const auto& [id, enable] : enabling)
        KvoSetDlgItemState(m_hWnd, static_cast<int>(id), enable ? TRUE : FALSE, KVO_DLGITEM_MOVE_FOCUS);
    SetMonitorItemText(m_hWnd, IDC_ULVO_MON_ERRORS, v.Errors);
    SetMonitorItemText(m_hWnd, IDC_ULVO_MON_WARNINGS, v.Warnings);
    SetMonitorItemText(m_hWnd, IDC_ULVO_MON_WAVELENGTH, v.Wavelength);
    SetMonitorItemText(m_hWnd, IDC_ULVO_MON_ABSORBANCE, v.Absorbance);
    for (int i = 0; i < 2; ++i) m_Inputs[i].ShowState(v.Inputs[i]);
    m_Output.ShowState(v.Output);
    m_Output.SetAltIcons(v.OutputRemote);
    SetMonitorItemText(m_hWnd, IDC_ULVO_MON_REFERENCE, v.Reference);
    SetMonitorItemText(m_hWnd, IDC_ULVO_MON_SAMPLE, v.Sample);
}

// ---- commands ----------------------------------------------------------------------------------

bool CUlvo_DetectorMonitorPanel::OnCommand(UINT id, UINT code) {
    // False means the command was not handled here. Each handler returns true even when the user
    // declines or a check fails, so such a click still counts as handled.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_ULVO_MON_LAMPS_OFF: return OnLamps(false, false);
    case IDC_ULVO_MON_LAMP_D2: return OnLamps(true, false);
    case IDC_ULVO_MON_LAMP_W: return OnLamps(false, true);
    case IDC_ULVO_MON_LAMPS_BOTH: return OnLamps(true, true);
    case IDC_ULVO_MON_AUTOZERO: return OnAutozero();
    case IDC_ULVO_MON_OUTPUT: return OnOutputToggle();
    case IDC_ULVO_MON_DECODE_ERRORS: return OnDecodeErrors();
    case IDC_ULVO_MON_DECODE_WARNINGS: return OnDecodeWarnings();
    case IDC_ULVO_MON_INFO: return OnInfo();
    case IDC_ULVO_MON_LOG: return OnLog();
    case IDC_ULVO_MON_SCAN: return OnScan();
    default: return false;
    }
}

// True means go ahead. With no state, or one that is not busy, that is the answer without a
// question and without an event.
bool CUlvo_DetectorMonitorPanel::ConfirmWhileBusy(UINT question, UINT event) const {
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    if (!state || !state->IsBusy()) return true;
    // The second button is the default, so pressing Enter without reading answers No.
    if (MessageBox(LoadUlvoString(question), IDS_ULVO_MON_WARNING, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) !=
        IDYES)
        return false;
    // Reached only after a Yes during a busy state, so the run's report records actions that were
    // really let through.
    KvoReportSubDeviceEvent(m_pSubDevice, kRunEventKind, 0, 0, event);
    return true;
}

bool CUlvo_DetectorMonitorPanel::OnLamps(bool d2On, bool wOn) {
    CUlvo_DetectorState* state = GetState();
    if (!KVO_ASSERT_MSG(state != nullptr, L"pSt")) return true;
    CUlvoStatus status;
    state->GetStatus(status);
    // D2 at 2 with W at 0 is neither settled nor lit, so the lamps are first ordered off. D2 at 1
    // with W at 2 counts as lit, and the new pair is sent directly.
    const bool settled = IsZeroOrOne(status.m_nD2Lamp) && IsZeroOrOne(status.m_nWLamp);
    const bool lit = status.m_nD2Lamp == 1 || status.m_nWLamp == 1;
    CUlvo_DetectorProtocol protocol(m_pSubDevice);
    // A lamp still starting or stopping takes no new order: both go off
    // first, and the new pair follows once they are.
    if (!settled && !lit) {
        protocol.SetLamps(false, false);
        protocol.WaitForLampsOff();
    }
    // The order names both lamps, so asking for one also switches the other off.
    protocol.SetLamps(d2On, wOn);
    return true;
}

bool CUlvo_DetectorMonitorPanel::OnAutozero() {
    if (!ConfirmWhileBusy(IDS_ULVO_MON_ASK_AUTOZERO, IDS_ULVO_MON_EVENT_AUTOZERO)) return true;
    CUlvo_DetectorProtocol protocol(m_pSubDevice);
    protocol.Autozero();
    return true;
}

bool CUlvo_DetectorMonitorPanel::OnOutputToggle() {
    if (!KVO_ASSERT_MSG(m_pDevice != nullptr, L"pD!=0")) return true;
    CUlvo_DetectorState* state = GetState();
    if (!KVO_ASSERT_MSG(state != nullptr, L"pSt!=0")) return true;
    if (!KVO_ASSERT_MSG(m_Output.GetSafeHwnd() != nullptr, L"pB!=0")) return true;
    // Whatever the method's output mode: the user asked for the other state.
    const bool on = (state->GetDigOut() & 1) != 0;
    // The icon is not changed here; the next refresh shows whatever output bit the state then
    // holds.
    m_pDevice->SetOutput(0, on ? 0 : 1);
    return true;
}

bool CUlvo_DetectorMonitorPanel::OnDecodeErrors() {
    CUlvo_DetectorState* state = GetState();
    if (!KVO_ASSERT_MSG(state != nullptr, L"pSt")) return true;
    CCodeIndexList errors;
    // The list is copied before the acknowledgement, which could otherwise empty what the user is
    // about to read. The box comes last, so the acknowledgement does not wait for it to be closed.
    state->GetErrorList(errors);
    CUlvo_DetectorProtocol protocol(m_pSubDevice);
    protocol.AcknowledgeErrors();
    MessageBox(FormatUlvoCodeLines(errors, &FormatErrorText, LoadUlvoString(IDS_ULVO_MON_NO_ERROR)),
               IDS_ULVO_MON_DECODE_ERRORS, MB_OK);
    return true;
}

bool CUlvo_DetectorMonitorPanel::OnDecodeWarnings() {
    CUlvo_DetectorState* state = GetState();
    if (!KVO_ASSERT_MSG(state != nullptr, L"pSt")) return true;
    CCodeIndexList warnings;
    // Warnings are just listed; unlike the errors, nothing is sent to acknowledge them.
    state->GetWarningList(warnings);
    MessageBox(FormatUlvoCodeLines(warnings, &FormatWarningText, LoadUlvoString(IDS_ULVO_MON_NO_WARNING)),
               IDS_ULVO_MON_DECODE_WARNINGS, MB_OK);
    return true;
}

DeviceReportHeader CUlvo_DetectorMonitorPanel::MakeReportHeader() const {
    CString model, serial, firmware, communication, driver;
    driver.Format(L"%s v%d.%d.%d.%d", L"KvoVakuUlvo", kDriverVersion[0], kDriverVersion[1], kDriverVersion[2],
                  kDriverVersion[3]);
    // Without a device the header still names the driver, and the other four texts stay empty.
    if (!m_pDevice) return DeviceReportHeader(model, serial, firmware, communication, driver);
    // Pipe 0 is asked for only when the device has pipes; otherwise the communication text stays
    // empty.
    CPipeProxy* proxy = m_pDevice->GetPipesCount() > 0 ? m_pDevice->GetPipeProxy(0) : nullptr;
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->GetDescription(communication);
    CSingleLock lock(m_pDevice->GetLock(), TRUE);  // identification rewrites the configuration
    if (CUlvoROConfig* ro = GetROConfig()) {
        model = ro->GetDeviceModelText();
        serial = ro->GetSerialNumber();
        firmware = ro->GetFirmwareText();
    }
    return DeviceReportHeader(model, serial, firmware, communication, driver);
}

// The checks come before the question, so the user is not asked about a report that could not be
// headed anyway.
bool CUlvo_DetectorMonitorPanel::ConfirmReportRead(UINT question, UINT event) const {
    if (!KVO_ASSERT_MSG(m_pSubDevice != nullptr, L"pSD!=0")) return false;
    if (!KVO_ASSERT_MSG(GetROConfig() != nullptr, L"pRO!=0")) return false;
    return ConfirmWhileBusy(question, event);
}

bool CUlvo_DetectorMonitorPanel::OnInfo() {
    if (!ConfirmReportRead(IDS_ULVO_MON_ASK_INFO, IDS_ULVO_MON_EVENT_INFO)) return true;
    CUlvoReportProtocol protocol(m_pDevice);
    // The information report also gets the detector, its state and the absorbance as it was at the
    // click; the log and scan reports do without them.
    if (CUlvo_Detector* detector = GetDetector())
        protocol.SetDetector(detector, GetState(), detector->m_dLastValue.load());
    const DeviceReportHeader h = MakeReportHeader();
    DeviceInfoReport report(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                            h.GetDriver());
    // The dialog is given plain pointers to locals of this function. That holds because DoModal
    // returns only after the dialog has closed, so report and protocol must stay declared in this
    // scope.
    CUlvoDevInfoDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(m_hWnd);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
    return true;
}

bool CUlvo_DetectorMonitorPanel::OnLog() {
    if (!ConfirmReportRead(IDS_ULVO_MON_ASK_LOG, IDS_ULVO_MON_EVENT_LOG)) return true;
    CUlvoReportProtocol protocol(m_pDevice);
    const DeviceReportHeader h = MakeReportHeader();
    DeviceLogReport report(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                           h.GetDriver(), &UlvoLogStateText, kUlvoErrorLogForm);
    CUlvoDevLogDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(m_hWnd);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
    return true;
}

bool CUlvo_DetectorMonitorPanel::OnScan() {
    if (!ConfirmReportRead(IDS_ULVO_MON_ASK_SCAN, IDS_ULVO_MON_EVENT_SCAN)) return true;
    CUlvoReportProtocol protocol(m_pDevice);
    const DeviceReportHeader h = MakeReportHeader();
    CUlvoScanData scan(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                       h.GetDriver());
    // The scan is read before any dialog exists, so a failed read ends in a message instead of an
    // empty plot window.
    if (!protocol.ReadScan(kIntensityScan, &scan)) {
        MessageBox(LoadUlvoString(IDS_ULVO_MON_SCAN_FAILED), IDS_ULVO_MON_WARNING, MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    CUlvoDetScanDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(m_hWnd);
    dialog.m_pScanData = &scan;
    // The dialog gets the protocol as well as the finished data, so both must outlive DoModal.
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
    return true;
}
