/*
 * Turns the device record into the texts, lamp, digital lines and button states of the monitor
 * dialog, and its button clicks into instrument commands. Bind supplies the window, device and
 * channel; DoDataExchange then copies the record's values once and writes every item from those
 * copies. OnCommand sends a click to its handler, which reads the record afresh and does not rely
 * on what was last drawn. Handlers that could disturb an analysis go through ConfirmWhileBusy
 * first. Info and the scans also stop the spectrum stream where needed and restore it once their
 * modal dialog has closed.
 */
#include "Qor_DetectorMonitorPanel.h"

#include <cmath>

#include <afxwin.h>

#include "DetScanDlg.h"
#include "Messages.h"
#include "Pipe.h"
#include "QorCommonDetectorMethod.h"
#include "QorDevInfoDlg.h"
#include "QorDevice.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorReportProtocol.h"
#include "QorStatus.h"
#include "QorTexts.h"
#include "Qor_Detector.h"
#include "SDKFunctions.h"
#include "State.h"
#include "afxmt.h"
#include "kvobase.h"
#include "qor_monitor_ids.h"

namespace {

constexpr LPCTSTR kSource = L"COMQor_DetectorMonitor";
constexpr LPCTSTR kNoValue = L"---";
// The error item names this many bits, then ",...".
constexpr int kListedErrors = 4;
// The output mode of the method that leaves an output to the user.
constexpr LONG kOutputRemote = 1;

// Reports the failed check and answers false.
bool Check(bool ok, int line, LPCTSTR expression) {
    // The condition is passed through, so a caller can report a fault and leave in a single if.
    if (!ok) KvoAssertFailed(kSource, line, expression);
    return ok;
}

// An absorbance as the panel shows it, with the channel's status. A gap in
// the stream (no value at this place) shows as no value.
CString FormatAbsorbance(double mAU, DWORD status) {
    if (std::isnan(mAU)) return kNoValue;
    CString text;
    text.Format(L"%.1lf mAU", mAU);
    // The status adds a suffix to the number: 12.34 with status 1 reads "12.3 mAU OV". A status
    // outside 1 to 3 leaves the number alone.
    switch (status) {
    case 1: text += L" OV"; break;
    case 2: text += L" UN"; break;
    case 3: text += L" BG"; break;
    default: break;
    }
    return text;
}

// The decoded lines of the active error bits, lowest first: older
// instruments number a bit from 1 and name its error byte and bit.
CString DecodeErrorLines(const CBitMask64& errors, bool series18) {
    CString text;
    for (int k = 0; k < 64; ++k) {
        if (!errors.IsSet(k)) continue;
        CString line;
        // Bit 10 starts its line with "10 - " on series 18 and with "11 - ERR1 bit2: " on older
        // instruments, as 10 / 8 is 1 and 10 % 8 is 2.
        if (series18)
            line.Format(L"%2d - ", k);
        else
            line.Format(L"%2d - ERR%d bit%d: ", k + 1, k / 8, k % 8);
        text += line + GetErrorText(k, series18) + L"\n";
    }
    // Empty when no bit is set; OnDecode relies on that to show its "no error" text.
    return text;
}

}  // namespace

// The order must match the BUTTON_ enumerators, because DoDataExchange binds kButtonIds[i] to
// m_Buttons[i].
const UINT CQor_DetectorMonitorPanel::kButtonIds[BUTTON_COUNT] = {IDC_QOR_MON_LAMP, IDC_QOR_MON_AUTOZERO,
                                                                  IDC_QOR_MON_DECODE, IDC_QOR_MON_INFO,
                                                                  IDC_QOR_MON_SCAN, IDC_QOR_MON_SCAN_CCD};
const UINT CQor_DetectorMonitorPanel::kInputIds[2] = {IDC_QOR_MON_INPUT1, IDC_QOR_MON_INPUT2};
// The index of an output is the same in this table, in m_Outputs, in the method's m_nDOutCfg and
// in the status bits counted from 6, so a change of order here has to be made in all of them.
const UINT CQor_DetectorMonitorPanel::kOutputIds[2] = {IDC_QOR_MON_OUTPUT1, IDC_QOR_MON_OUTPUT2};

// ---- accessors ---------------------------------------------------------------------------------

void CQor_DetectorMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    // The pointers are only borrowed: the panel never deletes them, and they must stay valid for
    // the calls that follow.
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

// Null both when no device is bound and when the bound device is of another type, so one test by
// the caller covers both.
CQorDevice* CQor_DetectorMonitorPanel::GetTypedDevice() const { return dynamic_cast<CQorDevice*>(m_pDevice); }

CQor_Detector* CQor_DetectorMonitorPanel::GetTypedSubDevice() const {
    return dynamic_cast<CQor_Detector*>(m_pSubDevice);
}

CBasePoolMethod* CQor_DetectorMonitorPanel::GetMethod() const {
    return m_pSubDevice ? m_pSubDevice->m_pMethod : nullptr;
}

CQorRWConfig* CQor_DetectorMonitorPanel::GetRWConfig() const {
    CQorDevice* device = GetTypedDevice();
    return device ? device->GetRWConfig() : nullptr;
}

CQorROConfig* CQor_DetectorMonitorPanel::GetROConfig() const {
    CQorDevice* device = GetTypedDevice();
    return device ? device->GetROConfig() : nullptr;
}

bool CQor_DetectorMonitorPanel::IsAnalysisRunning() const {
    // Without a channel or a state the answer is false: the panel counts as idle and
    // ConfirmWhileBusy asks nothing.
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    return state && state->IsBusy();
}

int CQor_DetectorMonitorPanel::MessageBox(const CString& text, const CString& caption, UINT type) const {
    // If the dialog's window is already gone, the box appears without an owner.
    return ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text, caption, type);
}

void CQor_DetectorMonitorPanel::SetItemText(int id, const CString& text) const {
    SetMonitorItemText(m_hWnd, id, text);
}

void CQor_DetectorMonitorPanel::SetLampIndicator(int value) {
    // The indicator's state is the monitor's cached lamp value: only a
    // change redraws it.
    if (value == m_Lamp.m_nState) return;
    // The value is kept even while the control has no window; only the redraw needs one.
    m_Lamp.m_nState = value;
    if (m_Lamp.GetSafeHwnd()) m_Lamp.Invalidate(TRUE);
}

void CQor_DetectorMonitorPanel::ShowDigitalLines(BYTE statusIO) {
    // With status 0x41 (bits 0 and 6 set) input 1 shows off, input 2 on, output 1 on and output 2
    // off. The shift binds tighter than the &, so each expression tests a single bit.
    for (int i = 0; i < 2; ++i) {
        // The inputs are active low, the outputs active high (bits 6, 7).
        m_Inputs[i].ShowState((statusIO >> i & 1) == 0);
        m_Outputs[i].ShowState((statusIO >> (6 + i) & 1) != 0);
    }
}

// ---- initialisation and refresh ----------------------------------------------------------------

void CQor_DetectorMonitorPanel::InitControls() {
    CQorDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD")) return;
    if (!Check(GetRWConfig() != nullptr, __LINE__, L"pRW")) return;
    CQorDeviceRecord& record = device->GetQorRecord();
    for (int i = 0; i < 2; ++i) {
        m_Inputs[i].SetClickable(false);
        // The outputs start locked because the method's output modes are not read here;
        // DoDataExchange unlocks those left to the user.
        m_Outputs[i].SetClickable(false);
    }
    ShowDigitalLines(record.GetStatusIO());
    SetLampIndicator(0);
    // Only series-18 instruments have the digital lines.
    const BOOL lines = record.m_bSeries18.load() ? TRUE : FALSE;
    // Labels and buttons are shown or hidden together. SW_SHOWNOACTIVATE leaves the active window
    // as it is, and an item the dialog lacks is skipped.
    for (int id : {IDC_QOR_MON_IN1_LABEL, IDC_QOR_MON_IN2_LABEL, IDC_QOR_MON_OUT1_LABEL, IDC_QOR_MON_OUT2_LABEL,
                   IDC_QOR_MON_INPUT1, IDC_QOR_MON_INPUT2, IDC_QOR_MON_OUTPUT1, IDC_QOR_MON_OUTPUT2})
        if (HWND item = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(item, lines ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CQor_DetectorMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    // The controls are bound before the device and method are checked, so they are attached even
    // when the refresh ends early. DDX_Control attaches a control on the first pass and leaves an
    // attached one alone on later refreshes.
    for (int i = 0; i < BUTTON_COUNT; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    DDX_Control(pDX, IDC_QOR_MON_LAMP_INDICATOR, m_Lamp);
    for (int i = 0; i < 2; ++i) {
        DDX_Control(pDX, kInputIds[i], m_Inputs[i]);
        DDX_Control(pDX, kOutputIds[i], m_Outputs[i]);
    }
    // A window given by Bind takes precedence; the dialog's own handle only fills the gap.
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    CQorDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD")) return;
    if (!Check(GetRWConfig() != nullptr, __LINE__, L"pRW")) return;
    CBasePoolMethod* method = GetMethod();
    auto* common = method ? dynamic_cast<CQorCommonDetectorMethod*>(method->GetCommon()) : nullptr;
    if (!Check(common != nullptr, __LINE__, L"pC")) return;

    // One consistent view of what the runtime's threads write meanwhile.
    CQorDeviceRecord& record = device->GetQorRecord();
    const int state = record.m_nState.load();
    const bool series18 = record.m_bSeries18.load();
    const BYTE statusIO = record.GetStatusIO();
    const double lineRate = record.m_dLineRate.load();
    const QorStreamSnapshot stream = record.m_Stream.GetSnapshot();
    int channels = 0;
    {
        // The lock covers just the channel count and is released before any item is written, so
        // other threads do not wait for the dialog. Without a configuration the count stays 0 and
        // all channel rows show "---".
        CSingleLock lock(device->GetLock(), TRUE);
        if (CQorROConfig* ro = device->GetROConfig()) channels = ro->GetModelChannelCount();
    }

    SetItemText(IDC_QOR_MON_STATE, GetLampStateText(state));
    const int lamp = GetLampIndicator(state);
    SetLampIndicator(lamp);
    const BOOL idle = IsAnalysisRunning() ? FALSE : TRUE;
    // Any indicator value above 0 offers to switch the lamp off, whereas autozero below needs
    // exactly 1.
    SetItemText(IDC_QOR_MON_LAMP, LoadQorString(lamp > 0 ? IDS_QOR_MON_LAMP_OFF : IDS_QOR_MON_LAMP_ON));
    KvoSetDlgItemState(m_hWnd, IDC_QOR_MON_LAMP, idle, KVO_DLGITEM_MOVE_FOCUS);
    // Not tied to idle, unlike the lamp button: autozero is allowed during an analysis, after the
    // question in OnAutozero.
    KvoSetDlgItemState(m_hWnd, IDC_QOR_MON_AUTOZERO, lamp == 1, KVO_DLGITEM_MOVE_FOCUS);

    SetItemText(IDC_QOR_MON_ERRORS, FormatErrorList(stream.ErrorMask, series18, kListedErrors));
    // Enabled even without errors, since the command then answers that there are none.
    KvoSetDlgItemState(m_hWnd, IDC_QOR_MON_DECODE, TRUE, KVO_DLGITEM_MOVE_FOCUS);
    KvoSetDlgItemState(m_hWnd, IDC_QOR_MON_INFO, idle, KVO_DLGITEM_MOVE_FOCUS);
    KvoSetDlgItemState(m_hWnd, IDC_QOR_MON_SCAN_CCD, idle, KVO_DLGITEM_MOVE_FOCUS);
    // The absorbance scan needs a measuring instrument as well as an idle station; the CCD scan
    // above needs only the idle station.
    KvoSetDlgItemState(m_hWnd, IDC_QOR_MON_SCAN, idle && IsMeasuringState(state), KVO_DLGITEM_MOVE_FOCUS);

    const bool measuring = IsMeasuringState(state);
    for (int i = 0; i < QOR_CHANNELS; ++i) {
        CString wavelength = kNoValue;
        CString absorbance = kNoValue;
        // A row beyond the model's channel count keeps both dashes. On a two-channel model the
        // first two rows are filled, and their absorbance still stays "---" until the instrument
        // measures.
        if (i < channels) {
            wavelength.Format(L"%d nm", stream.Settings.Wavelength[i]);
            if (measuring) absorbance = FormatAbsorbance(stream.Channel[i], stream.ChannelStatus[i]);
        }
        // The item ids of the rows must be consecutive in the resource, for wavelengths and values
        // alike, because they are computed from the first one.
        SetItemText(IDC_QOR_MON_WL_FIRST + i, wavelength);
        SetItemText(IDC_QOR_MON_VALUE_FIRST + i, absorbance);
    }

    if (series18) {
        ShowDigitalLines(statusIO);
        // Set again on each refresh, so a change of the method's output mode reaches the buttons.
        for (int i = 0; i < 2; ++i) m_Outputs[i].SetClickable(common->m_nDOutCfg[i] == kOutputRemote);
    }

    CString rate;
    rate.Format(L"Freq: %.0lf Hz", lineRate);
    SetItemText(IDC_QOR_MON_RATE, rate);
}

// ---- commands ----------------------------------------------------------------------------------

bool CQor_DetectorMonitorPanel::OnCommand(UINT id, UINT code) {
    // False tells the caller that nothing was carried out: another notification, an unknown id, a
    // failed check or a question the user declined.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_QOR_MON_LAMP: return OnLamp();
    case IDC_QOR_MON_AUTOZERO: return OnAutozero();
    case IDC_QOR_MON_DECODE: return OnDecode();
    case IDC_QOR_MON_INFO: return OnInfo();
    case IDC_QOR_MON_SCAN: return OnScan();
    case IDC_QOR_MON_SCAN_CCD: return OnScanCCD();
    case IDC_QOR_MON_OUTPUT1: return OnOutput(0);
    case IDC_QOR_MON_OUTPUT2: return OnOutput(1);
    default: return false;
    }
}

bool CQor_DetectorMonitorPanel::ConfirmWhileBusy(UINT question, UINT audit) const {
    if (!IsAnalysisRunning()) return true;
    // No is the default button, so pressing Enter by reflex does not disturb the analysis.
    if (MessageBox(LoadQorString(question), LoadQorString(IDS_QOR_MON_WARNING),
                   MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return false;
    // Reached only after a Yes during an analysis; a command given while the station is idle
    // leaves no entry here.
    if (audit != 0) KvoReportSubDeviceEvent(m_pSubDevice, 3, 0, 0, audit);
    return true;
}

bool CQor_DetectorMonitorPanel::OnLamp() {
    CQorDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    CQorDeviceRecord& record = device->GetQorRecord();
    // The answer shows in the state of the next refresh.
    CQorProtocol protocol(device);
    // The state is read at the click, so the command follows the instrument as it is now and not
    // the button's caption, which dates from the last refresh.
    if (IsBusyState(record.m_nState.load())) {
        protocol.SetStream(false, record.m_bPdaEnabled.load());
        protocol.SetLamp(false);
    } else {
        protocol.SetLamp(true);
    }
    return true;
}

bool CQor_DetectorMonitorPanel::OnAutozero() {
    CQorDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    if (!ConfirmWhileBusy(IDS_QOR_MON_ASK_AUTOZERO, IDS_QOR_MON_AUDIT_AUTOZERO)) return false;
    CQorProtocol protocol(device);
    protocol.AutozeroOrWarn();
    return true;
}

bool CQor_DetectorMonitorPanel::OnDecode() {
    CQorDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    CQorDeviceRecord& record = device->GetQorRecord();
    const bool series18 = record.m_bSeries18.load();
    // The list is taken first: the user asked about what the panel showed.
    const CBitMask64 errors = record.m_Stream.GetErrorMask();
    CString text = DecodeErrorLines(errors, series18);
    if (text.IsEmpty()) text = LoadQorString(IDS_QOR_MON_NO_ERROR);
    if (series18) {
        // Sent before the message box opens, because the box blocks until the user closes it. The
        // text is already complete by then.
        CQorProtocol protocol(device);
        protocol.SendBE();
    }
    MessageBox(text, LoadQorString(IDS_QOR_MON_DECODE_ERRORS), MB_OK);
    return true;
}

DeviceReportHeader CQor_DetectorMonitorPanel::MakeReportHeader() const {
    CString name, serial, firmware, communication, driver;
    driver.Format(L"%s v%d.%d.%d.%d", L"KvoVakuQor", 1, 8, 0, 0);
    CQorDevice* device = GetTypedDevice();
    // Without a device the header still carries the driver text, and the other four texts are
    // empty.
    if (!device) return DeviceReportHeader(name, serial, firmware, communication, driver);
    // The pipe describes itself while the device has one; before it is
    // made, the configured address stands for it.
    CPipeProxy* proxy = device->GetPipesCount() > 0 ? device->GetPipeProxy(0) : nullptr;
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->GetDescription(communication);
    CSingleLock lock(device->GetLock(), TRUE);  // the connection rewrites the RO configuration
    if (CQorROConfig* ro = device->GetROConfig()) {
        name = ro->GetDisplayName(false);
        serial = ro->GetSerialNumber();
        firmware = ro->GetFirmware();
    }
    // Still empty when there is no pipe or the pipe gave no description. The fallback reads the
    // user configuration under the lock taken above.
    if (communication.IsEmpty())
        if (CQorRWConfig* rw = device->GetRWConfig())
            if (CPipeConfig* pipeConfig = rw->GetPipeConfig(0)) communication = pipeConfig->GetAddressText();
    return DeviceReportHeader(name, serial, firmware, communication, driver);
}

void CQor_DetectorMonitorPanel::ShowDevInfoDialog(CQorReportProtocol& protocol,
                                                  const DeviceReportHeader& header) const {
    // Report and dialog live on this stack frame. The dialog may hold plain pointers to the report
    // and the protocol because DoModal returns only after it has closed.
    QorDeviceInfoReport report(header.GetDeviceName(), header.GetSerialNumber(), header.GetFirmwareVersion(),
                               header.GetCommunication(), header.GetDriver());
    CQorDevInfoDlg dialog;
    dialog.m_pParentWnd = CWnd::FromHandle(m_hWnd);
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
}

CQorDevice* CQor_DetectorMonitorPanel::ConfirmInstrumentOperation() const {
    // Device and configuration are checked before the question, so the user is not asked about an
    // operation that could not start.
    CQorDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return nullptr;
    if (!Check(GetROConfig() != nullptr, __LINE__, L"pRO!=0")) return nullptr;
    // No audit id is passed, so a Yes here is not recorded by ConfirmWhileBusy.
    return ConfirmWhileBusy(IDS_QOR_MON_ASK_OPERATION) ? device : nullptr;
}

bool CQor_DetectorMonitorPanel::SpectraStreaming(const CQorDeviceRecord& record) {
    return record.m_bPdaEnabled.load() && IsStreamingState(record.m_nState.load());
}

bool CQor_DetectorMonitorPanel::OnInfo() {
    CQorDevice* device = ConfirmInstrumentOperation();
    if (!device) return false;
    CQorDeviceRecord& record = device->GetQorRecord();
    const bool spectra = SpectraStreaming(record);
    // An older instrument cannot answer the value table between spectrum
    // lines: its spectra pause while the dialog reads.
    const bool pause = spectra && !record.m_bSeries18.load();
    CQorReportProtocol protocol(device);
    if (pause) protocol.SetStream(false, true);
    ShowDevInfoDialog(protocol, MakeReportHeader());
    if (pause) protocol.SetStream(true, true);
    return true;
}

bool CQor_DetectorMonitorPanel::RunScan(bool ccd) {
    CQorDevice* device = ConfirmInstrumentOperation();
    if (!device) return false;
    CQorDeviceRecord& record = device->GetQorRecord();
    // Taken before the stream is stopped, since stopping it may change the state this is derived
    // from; the restart below needs the earlier answer.
    const bool spectra = SpectraStreaming(record);
    // The stream stops for the scan and comes back after it, failed or not.
    // A device that was not set up for streaming (the station closed it)
    // stays so: the scan must not start a stream nobody reads.
    const bool wasStreaming = record.m_bStreaming.exchange(false);
    CQorReportProtocol protocol(device);
    protocol.SetStream(false, spectra);
    // Scan mode is switched on only for the CCD scan, after the stream has been told to stop.
    if (ccd) protocol.SetScanMode(true);

    const DeviceReportHeader header = MakeReportHeader();
    CQorScanData scan(header.GetDeviceName(), header.GetSerialNumber(), header.GetFirmwareVersion(),
                      header.GetCommunication(), header.GetDriver());
    const int kind = ccd ? QOR_SCAN_CCD : QOR_SCAN_ABSORBANCE;
    if (!protocol.Scan(kind, &scan)) {
        MessageBox(LoadQorString(ccd ? IDS_QOR_MON_CCD_SCAN_FAILED : IDS_QOR_MON_SCAN_FAILED),
                   LoadQorString(IDS_QOR_MON_WARNING), MB_OK | MB_ICONEXCLAMATION);
    } else {
        // The dialog works on the local scan data and protocol, so both must outlive DoModal. The
        // stream stays off for as long as the dialog is open.
        CDetScanDlg dialog;
        dialog.m_pParentWnd = CWnd::FromHandle(m_hWnd);
        dialog.m_pScanData = &scan;
        dialog.m_pProtocol = &protocol;
        dialog.m_bAbsorbance = ccd ? 0 : 1;
        dialog.DoModal();
    }

    // Runs after success and failure alike, and before the stream resumes, so streaming does not
    // restart while the CCD scan mode is still set.
    if (ccd) protocol.SetScanMode(false);
    if (wasStreaming) {
        record.m_bStreaming = true;
        protocol.SetStream(true, spectra);
    }
    scan.Clear();
    // True means that the command was handled, not that the scan succeeded; a failure has already
    // been shown to the user.
    return true;
}

bool CQor_DetectorMonitorPanel::OnOutput(int index) {
    CQorDevice* device = GetTypedDevice();
    if (!Check(device != nullptr, __LINE__, L"pD!=0")) return false;
    // The index selects an entry of m_nDOutCfg and a status bit, so it is limited to 0 and 1
    // before either is used.
    if (index < 0 || index > 1) return false;
    // An output the method gives to the instrument (off, or switched by a
    // threshold) is shown but not the user's to switch: the button still
    // clicks, so the mode decides here, not the button's look.
    CBasePoolMethod* method = GetMethod();
    auto* common = method ? dynamic_cast<CQorCommonDetectorMethod*>(method->GetCommon()) : nullptr;
    if (!common || common->m_nDOutCfg[index] != kOutputRemote) return false;
    const BYTE statusIO = device->GetQorRecord().GetStatusIO();
    // The new level is the opposite of the last reported one: with status 0x80 and index 1, bit 7
    // is set, the output counts as on and 0 is sent. The button is not redrawn here; a later
    // refresh shows what the status byte then says.
    const bool on = (statusIO >> (6 + index) & 1) != 0;
    device->SetOutput(index, on ? 0 : 1);
    return true;
}
