/*
 * Draws the collector's monitor and carries out its button clicks. A refresh enters at
 * DoDataExchange, which gathers device, run and method values into a PemraMonitorInput, lets
 * MakePemraMonitorView turn them into texts and flags, and writes those to the dialog items. A
 * click enters at OnCommand and goes on to a handler, which checks the bound objects again, since
 * a run may have begun or ended after the last refresh. Bind has to come first, because the
 * handlers and accessors work on the window, device and subdevice it stores.
 */
#include "PemraMonitorPanel.h"

#include "DeviceReportHeader.h"
#include "Messages.h"
#include "PemraDevInfoDlg.h"
#include "PemraDevLogDlg.h"
#include "PemraDevice.h"
#include "PemraErrorLog.h"
#include "PemraReportProtocol.h"
#include "PemraROConfig.h"
#include "PemraTexts.h"
#include "Pemra_FRC.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCState.h"
#include "Pipe.h"
#include "SDKFunctions.h"
#include "afxmt.h"
#include "kvobase.h"
#include "pemra_monitor_ids.h"
#include "pemra_worker_ids.h"

namespace {

constexpr LPCTSTR kNoValue = L"---";
// The errors (warnings) line names this many codes, then ",...".
constexpr int kListedCodes = 3;
// The method's output mode that leaves the output to the user.
constexpr int kOutputRemote = 1;
// Compared with the method's m_nExtFlowIdx; any other value is treated as the constant flow rate.
constexpr int kFlowFromGradient = 1;
constexpr int kResetEachRun = 0;
// These two values of the status record's Tube are not tube numbers, so they are tested before
// Tube is printed as one.
constexpr WORD kTubeHome = 0;
constexpr WORD kTubeUndefined = 0xFFFF;
// What the operator-action report files the panel's actions under.
constexpr long kOperatorAction = 3;

// The format goes through a variable argument list, so it must hold exactly one conversion and
// that one must take a double.
CString FormatValue(LPCTSTR format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

CString FormatPemraTubePosition(const PEMRA_STATUS& status, int currentTube, int startTube, int resetAt) {
    CString text;
    if (status.Tube == kTubeHome) {
        // At home the collector names no tube: the line tells where the next
        // run begins.
        const int tube = resetAt == kResetEachRun || currentTube < 1 ? startTube : currentTube;
        // With resetAt 1, startTube 1 and currentTube 7 the line names tube 7; with resetAt 0, or
        // while currentTube is still 0, it names tube 1.
        text.Format(L"%s (%u)", LoadPemraText(IDS_PEMRA_MON_HOME).GetString(), static_cast<unsigned>(tube));
    } else if (status.Tube == kTubeUndefined) {
        text = LoadPemraText(IDS_PEMRA_MON_UNDEFINED);
    } else {
        // Rack 1 becomes 64 + 1 = 65, the letter A, and rack 2 becomes B. Tube 12 at rack 1,
        // position 12 reads "12  (A12)".
        text.Format(L"%u  (%c%u)", static_cast<unsigned>(status.Tube), static_cast<wchar_t>(64 + status.Rack),
                    static_cast<unsigned>(status.Position));
    }
    return text;
}

// Works on its argument alone, without device or window, so the display rules can be checked with
// made-up input.
PemraMonitorView MakePemraMonitorView(const PemraMonitorInput& in) {
    const PEMRA_STATUS& s = in.Status;
    PemraMonitorView v;
    // The valve flag wins over the state code: while it is set the line says collecting, whatever
    // State holds.
    v.State = IsCollectingFlag(s.ValveFlags) ? LoadPemraText(IDS_PEMRA_MON_COLLECTING) : StateText(s.State);
    v.Tube = FormatPemraTubePosition(s, in.CurrentTube, in.StartTube, in.ResetAt);
    v.LastVolume = in.RunActive ? FormatValue(L"%.1lf", in.TubeVolume) : CString(kNoValue);
    // A gradient flow comes from the worker and has a meaning only during a run, hence the dashes
    // otherwise. The constant rate is a method value and shows with or without a run.
    if (in.FlowSource == kFlowFromGradient)
        v.Flow = in.RunActive ? FormatValue(L"%.3lf", in.WorkerFlow) : CString(kNoValue);
    else
        v.Flow = FormatValue(L"%.3lf", in.FlowRate);
    v.Errors = FormatBitMaskList(in.Errors, kListedCodes);
    v.Warnings = FormatBitMaskList(in.Warnings, kListedCodes);
    // The two groups are exact opposites: the manual collection commands need a run, while reset
    // and the two read-outs wait until there is none.
    v.CollectAll = v.WasteAll = v.Next = in.RunActive;
    v.Reset = v.Info = v.Log = !in.RunActive;
    // A clear input bit is an active input.
    for (int i = 0; i < 3; ++i) v.Inputs[i] = (s.DigIn >> i & 1) == 0;
    v.Output = (s.DigOut & 1) != 0;
    // Only changes how the output is drawn; OnOutputToggle works in every output mode.
    v.OutputRemote = in.DOutMode == kOutputRemote;
    return v;
}

// The list must arrive in rising order, because walking it backwards is what puts the highest code
// first. Codes 3 and 17 give a line starting "017: " and then one starting "003: ", both ended by
// a line break.
CString FormatPemraCodeLines(const CCodeIndexList& rising, CString (*text)(int), const CString& none) {
    if (rising.empty()) return none;
    CString lines;
    for (auto it = rising.rbegin(); it != rising.rend(); ++it) {
        CString line;
        line.Format(L"%03d: %s\r\n", static_cast<int>(*it), text(static_cast<int>(*it)).GetString());
        lines += line;
    }
    return lines;
}

// The order must match the BUTTON_ enumeration: DoDataExchange binds entry i to m_Buttons[i], so
// swapping two entries here would attach a button object to the wrong control.
const UINT CPemraMonitorPanel::kButtonIds[BUTTON_COUNT] = {
    IDC_PEMRA_MON_RESUME, IDC_PEMRA_MON_COLLECT_ALL,     IDC_PEMRA_MON_WASTE_ALL,       IDC_PEMRA_MON_NEXT,
    IDC_PEMRA_MON_RESET,  IDC_PEMRA_MON_DECODE_ERRORS,   IDC_PEMRA_MON_DECODE_WARNINGS, IDC_PEMRA_MON_INFO,
    IDC_PEMRA_MON_LOG};
// Entry i shows input bit i, in InitControls as well as in the refresh.
const UINT CPemraMonitorPanel::kInputIds[3] = {IDC_PEMRA_MON_INPUT1, IDC_PEMRA_MON_INPUT2, IDC_PEMRA_MON_INPUT3};

// ---- accessors ---------------------------------------------------------------------------------

void CPemraMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    // The pointers are stored as given and not released here; the caller keeps the objects alive
    // while the panel uses them.
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

// The cast gives null for an unbound device as well as for one of another class, so callers need a
// single null test. GetCollector works the same way.
CPemraDevice* CPemraMonitorPanel::GetPemraDevice() const { return dynamic_cast<CPemraDevice*>(m_pDevice); }

CPemra_FRC* CPemraMonitorPanel::GetCollector() const { return dynamic_cast<CPemra_FRC*>(m_pSubDevice); }

CPemra_FRCState* CPemraMonitorPanel::GetState() const {
    return m_pSubDevice ? dynamic_cast<CPemra_FRCState*>(m_pSubDevice->GetState()) : nullptr;
}

CPemraROConfig* CPemraMonitorPanel::GetROConfig() const {
    return m_pDevice ? dynamic_cast<CPemraROConfig*>(m_pDevice->GetROConfig()) : nullptr;
}

// Stops at the first missing object, so one call reports one assertion at most.
bool CPemraMonitorPanel::HaveDeviceAndCollector() const {
    if (!GetPemraDevice()) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return false;
    }
    if (!GetCollector()) {
        KvoAssertFailed(kSource, __LINE__, L"pSD");
        return false;
    }
    return true;
}

// A missing state object counts as no active run.
bool CPemraMonitorPanel::IsRunActive() const {
    CPemra_FRCState* state = GetState();
    return state && state->IsRunActive();
}

int CPemraMonitorPanel::MessageBox(const CString& text, UINT caption, UINT type) const {
    // If the window is already gone the box opens without an owner instead of being given a dead
    // handle.
    return ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text, LoadPemraText(caption), type);
}

// ---- creation and refresh ----------------------------------------------------------------------

void CPemraMonitorPanel::InitControls() {
    // Until the first refresh brings a status record, the lines show what
    // the device last took from the collector (a set input bit is active).
    if (m_pDevice) {
        // This cached byte reads the opposite way round from the status record's DigIn in
        // MakePemraMonitorView, so the two tests cannot be swapped or shared.
        const BYTE inputs = m_pDevice->GetCachedInputs();
        for (int i = 0; i < 3; ++i) m_Inputs[i].ShowState((inputs >> i & 1) != 0);
        m_Output.ShowState((m_pDevice->GetCachedOutputs() & 1) != 0);
    }
    m_Output.SetClickable(true);
    // The three items are hidden but stay in the dialog, and OnCommand still answers Start and
    // Stop. An item the dialog lacks is skipped.
    for (int id : {IDC_PEMRA_MON_TEST, IDC_PEMRA_MON_START, IDC_PEMRA_MON_STOP})
        if (HWND item = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(item, SW_HIDE);
}

void CPemraMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    // Binding comes before the object checks, so the controls are attached even when a missing
    // device or method ends the refresh early.
    for (int i = 0; i < BUTTON_COUNT; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    for (int i = 0; i < 3; ++i) DDX_Control(pDX, kInputIds[i], m_Inputs[i]);
    DDX_Control(pDX, IDC_PEMRA_MON_OUTPUT, m_Output);
    // Takes the window from the exchange only when Bind has given none.
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    CPemraDevice* pD = GetPemraDevice();
    if (!pD) return KvoAssertFailed(kSource, __LINE__, L"pD");
    CPemra_FRC* pSD = GetCollector();
    if (!pSD) return KvoAssertFailed(kSource, __LINE__, L"pSD");
    CPemra_FRCState* pSt = GetState();
    if (!pSt) return KvoAssertFailed(kSource, __LINE__, L"pSt");
    CPemra_FRCMethod* pM = pSD->GetCollectionMethod();
    if (!pM) return KvoAssertFailed(kSource, __LINE__, L"pM");
    if (!pD->GetRWConfig()) return KvoAssertFailed(kSource, __LINE__, L"pRW");

    // Everything is read before the first item is written, which is why a failed check above
    // leaves the old texts standing.
    PemraMonitorInput input;
    input.Status = pD->GetStatusBlock().Status;
    input.Errors = pD->GetErrorMask();
    input.Warnings = pD->GetWarningMask();
    input.RunActive = pSt->IsRunActive();
    input.CurrentTube = pSD->GetTube();
    input.TubeVolume = pSD->GetTubeVolume();
    input.WorkerFlow = pSD->GetFlow();
    input.StartTube = pM->m_nStartTube;
    input.ResetAt = pM->m_nResetAt;
    input.FlowSource = pM->m_nExtFlowIdx;
    input.FlowRate = pM->m_dFlowRate;
    input.DOutMode = pM->m_nDOutCfg;
    const PemraMonitorView v = MakePemraMonitorView(input);

    SetMonitorItemText(m_hWnd, IDC_PEMRA_MON_STATE, v.State);
    SetMonitorItemText(m_hWnd, IDC_PEMRA_MON_TUBE, v.Tube);
    SetMonitorItemText(m_hWnd, IDC_PEMRA_MON_LAST_VOLUME, v.LastVolume);
    SetMonitorItemText(m_hWnd, IDC_PEMRA_MON_FLOW, v.Flow);
    SetMonitorItemText(m_hWnd, IDC_PEMRA_MON_ERRORS, v.Errors);
    SetMonitorItemText(m_hWnd, IDC_PEMRA_MON_WARNINGS, v.Warnings);
    const std::pair<UINT, bool> enabling[] = {
        {IDC_PEMRA_MON_COLLECT_ALL, v.CollectAll}, {IDC_PEMRA_MON_WASTE_ALL, v.WasteAll},
        {IDC_PEMRA_MON_NEXT, v.Next},              {IDC_PEMRA_MON_INFO, v.Info},
        {IDC_PEMRA_MON_LOG, v.Log},                {IDC_PEMRA_MON_RESET, v.Reset}};
    // Resume and the two decode buttons are not in this table, so a refresh leaves their enabling
    // alone.
    for (const auto& [id, enable] : enabling)
        KvoSetDlgItemState(m_hWnd, static_cast<int>(id), enable ? TRUE : FALSE, KVO_DLGITEM_MOVE_FOCUS);
    for (int i = 0; i < 3; ++i) m_Inputs[i].ShowState(v.Inputs[i]);
    m_Output.ShowState(v.Output);
    m_Output.SetAltIcons(v.OutputRemote);
}

// ---- commands ----------------------------------------------------------------------------------

bool CPemraMonitorPanel::OnCommand(UINT id, UINT code) {
    // Other notifications, and identifiers the switch does not know, return false so that the
    // caller can handle them itself.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_PEMRA_MON_COLLECT_ALL: OnCollectAll(); return true;
    case IDC_PEMRA_MON_WASTE_ALL: OnWasteAll(); return true;
    case IDC_PEMRA_MON_RESUME: OnResume(); return true;
    case IDC_PEMRA_MON_NEXT: OnNext(); return true;
    case IDC_PEMRA_MON_RESET: OnReset(); return true;
    case IDC_PEMRA_MON_START: OnStart(); return true;
    case IDC_PEMRA_MON_STOP: OnStop(); return true;
    case IDC_PEMRA_MON_OUTPUT: OnOutputToggle(); return true;
    case IDC_PEMRA_MON_DECODE_ERRORS: OnDecodeErrors(); return true;
    case IDC_PEMRA_MON_DECODE_WARNINGS: OnDecodeWarnings(); return true;
    case IDC_PEMRA_MON_INFO: OnInfo(); return true;
    case IDC_PEMRA_MON_LOG: OnLog(); return true;
    default: return false;
    }
}

void CPemraMonitorPanel::OnCollectAll() {
    // The subdevice records the operator's action when the mode changes.
    if (HaveDeviceAndCollector() && IsRunActive()) GetCollector()->CollectAll();
}

void CPemraMonitorPanel::OnWasteAll() {
    if (HaveDeviceAndCollector() && IsRunActive()) GetCollector()->WasteAll();
}

void CPemraMonitorPanel::OnResume() {
    // Unlike the collect and waste commands this does not ask for an active run.
    if (HaveDeviceAndCollector()) GetCollector()->MethodResume();
}

void CPemraMonitorPanel::OnNext() {
    if (!HaveDeviceAndCollector()) return;
    if (!GetROConfig()) return KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
    if (!IsRunActive()) return;
    // The worker moves on in its next cycle and records nothing itself: the
    // operator's action is recorded here, once.
    GetCollector()->RequestNextTube();
    KvoReportSubDeviceMessage(m_pSubDevice, kOperatorAction, IDS_PEMRA_MANUAL_NEXT_PRESSED);
}

void CPemraMonitorPanel::OnReset() {
    if (!HaveDeviceAndCollector()) return;
    CPemra_FRC* collector = GetCollector();
    CPemra_FRCMethod* method = collector->GetCollectionMethod();
    if (!method) return KvoAssertFailed(kSource, __LINE__, L"pM");
    if (IsRunActive()) return;
    // The start tube is set before the position is reset, and GetTube is read last, so the move
    // below goes to the tube that results from both.
    collector->SetVial(method->m_nStartTube);
    collector->ResetTubePosition();
    KvoReportSubDeviceMessage(m_pSubDevice, kOperatorAction, IDS_PEMRA_MON_MANUAL_RESET);
    // The collector moves only while running: start it, then send the needle
    // to the tube the next run begins with. A failure shows in the next
    // refresh.
    CPemraProtocol protocol(m_pDevice);
    protocol.StartRun();
    // The result is not read: the move is sent whether or not the running state was reached.
    protocol.WaitForState(kRunningState, kRunningWaitMs);
    protocol.MoveToTube(static_cast<WORD>(collector->GetTube()));
}

void CPemraMonitorPanel::OnStart() {
    if (!HaveDeviceAndCollector()) return;
    CPemraProtocol protocol(m_pDevice);
    protocol.StartRun();
}

void CPemraMonitorPanel::OnStop() {
    if (!HaveDeviceAndCollector()) return;
    CPemraProtocol protocol(m_pDevice);
    protocol.StopRun();
}

void CPemraMonitorPanel::OnOutputToggle() {
    if (!HaveDeviceAndCollector()) return;
    // Whatever the method's output mode: the user asked for the other state.
    const bool on = (m_pDevice->GetCachedOutputs() & 1) != 0;
    // The new level is the inverse of cached bit 0: a cached 1 sends 0, and a cached 0 sends 1.
    m_pDevice->SetOutput(0, on ? 0 : 1);
}

void CPemraMonitorPanel::OnDecodeErrors() {
    if (!HaveDeviceAndCollector()) return;
    CCodeIndexList errors;
    // The codes are copied out before the acknowledgement, so the box still lists what the
    // operator asked about. The acknowledgement goes out before the box opens and does not wait
    // for it to close.
    BitMaskToIndexList(GetPemraDevice()->GetErrorMask(), errors);
    CPemraProtocol protocol(m_pDevice);
    protocol.AcknowledgeErrors();
    MessageBox(FormatPemraCodeLines(errors, &ErrorText, LoadPemraText(IDS_PEMRA_MON_NO_ERROR)),
               IDS_PEMRA_MON_DECODE_ERRORS, MB_OK);
}

void CPemraMonitorPanel::OnDecodeWarnings() {
    if (!HaveDeviceAndCollector()) return;
    CCodeIndexList warnings;
    // Warnings are only shown; nothing is sent to the collector.
    BitMaskToIndexList(GetPemraDevice()->GetWarningMask(), warnings);
    MessageBox(FormatPemraCodeLines(warnings, &WarningText, LoadPemraText(IDS_PEMRA_MON_NO_WARNING)),
               IDS_PEMRA_MON_DECODE_WARNINGS, MB_OK);
}

DeviceReportHeader CPemraMonitorPanel::MakeReportHeader() const {
    CString model, serial, firmware, communication, driver;
    driver.Format(L"%s v%d.%d.%d.%d", L"KvoVakuPemra", kDriverVersion[0], kDriverVersion[1], kDriverVersion[2],
                  kDriverVersion[3]);
    // Without a device the header still carries the driver text, and the other four stay empty.
    if (!m_pDevice) return DeviceReportHeader(model, serial, firmware, communication, driver);
    CPipeProxy* proxy = m_pDevice->GetPipesCount() > 0 ? m_pDevice->GetPipeProxy(0) : nullptr;
    // A device without pipes, or a proxy without a pipe, leaves the communication text empty.
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->GetDescription(communication);
    // Held until the function returns, so model, serial number and firmware are read together
    // under one lock.
    CSingleLock lock(m_pDevice->GetLock(), TRUE);  // identification rewrites the configuration
    if (CPemraROConfig* ro = GetROConfig()) {
        model = ro->GetDeviceModelText();
        serial = ro->GetSerialNumber();
        firmware = ro->GetFW();
    }
    return DeviceReportHeader(model, serial, firmware, communication, driver);
}

bool CPemraMonitorPanel::ConfirmReportRead(UINT question) const {
    if (!HaveDeviceAndCollector()) return false;
    if (!GetROConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"pRO!=0");
        return false;
    }
    if (!IsRunActive()) return true;
    // No is the default button, so pressing Enter by habit does not start a read-out during a run.
    return MessageBox(LoadPemraText(question), IDS_PEMRA_MON_WARNING, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) ==
           IDYES;
}

void CPemraMonitorPanel::OnInfo() {
    if (!ConfirmReportRead(IDS_PEMRA_MON_ASK_INFO)) return;
    // Calling an empty std::function throws, so a panel whose opener was cleared does nothing
    // here.
    if (m_OpenInfo) m_OpenInfo(m_hWnd, m_pDevice, MakeReportHeader());
}

void CPemraMonitorPanel::OpenPemraInfoDialog(HWND owner, CDevice* device, const DeviceReportHeader& h) {
    // The dialog gets plain pointers to this protocol and the report below. Both live on the stack
    // and outlast it because DoModal returns only after it has closed; a modeless dialog would be
    // left with dangling pointers.
    CPemraReportProtocol protocol(device);
    DeviceInfoReport report(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                            h.GetDriver());
    CPemraDevInfoDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(owner);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
}

void CPemraMonitorPanel::OpenPemraLogDialog(HWND owner, CDevice* device, const DeviceReportHeader& h) {
    CPemraReportProtocol protocol(device);
    // Differs from the information report in two arguments: the function that names state codes
    // and the table form with operating time.
    DeviceLogReport report(h.GetDeviceName(), h.GetSerialNumber(), h.GetFirmwareVersion(), h.GetCommunication(),
                           h.GetDriver(), &PemraLogStateText, kPemraErrorLogForm);
    CPemraDevLogDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(owner);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
}

void CPemraMonitorPanel::OnLog() {
    if (!ConfirmReportRead(IDS_PEMRA_MON_ASK_LOG)) return;
    // The header is made after the question is answered, so declining costs no lock on the device.
    if (m_OpenLog) m_OpenLog(m_hWnd, m_pDevice, MakeReportHeader());
}
