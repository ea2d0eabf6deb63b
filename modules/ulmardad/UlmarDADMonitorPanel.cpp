/*
 * Turns a snapshot of the detector into the texts and button states of a status panel, and carries
 * out the panel's clicks. On a refresh, DoDataExchange has ReadInput gather the device state and
 * the channels, lets MakeUlmarDADMonitorView decide what to show without touching a window, and
 * writes the result to the dialog items. A click enters at OnCommand and goes to a handler, which
 * talks to the instrument through a short-lived protocol object where it needs to and puts results
 * in message boxes. Bind has to supply the window, device and channel first.
 */
#include "UlmarDADMonitorPanel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "DADScan.h"
#include "DADTexts.h"
#include "ModuleText.h"
#include "SDKFunctions.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADLines.h"
#include "UlmarDAD_Detector/UlmarDADMethodFields.h"
#include "UlmarDAD_Detector/UlmarDAD_Detector.h"
#include "UlmarDAD_Detector/UlmarDAD_DetectorMethodValues.h"
#include "UlmarDAD_Detector/UlmarDAD_DetectorProtocol.h"
#include "UlmarDAD_Detector/UlmarDAD_DetectorState.h"
#include "afxdlgs.h"
#include "afxmt.h"
#include "kvo/win/localtime.h"
#include "kvobase.h"
#include "ulmardad_monitor_ids.h"

namespace {

// The detector's read-outs beyond these are out of its range.
constexpr double kAbsorbanceOver = 5000.0;
constexpr double kAbsorbanceUnder = -5000.0;
// Zero-based, so 3 is the fourth channel, the one whose value can be a ratio and whose method
// supplies the D function.
constexpr int kChannelD = 3;
// What CSubDevice::WriteAuditMessage files a manual action under.
constexpr long kAuditKind = 3;
constexpr LPCTSTR kNone = L"----";

CString Text(UINT id) { return LoadModuleText(id, L""); }

CString Format(LPCTSTR format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

// The channel's method fields when it has an UlmarDAD method; no report, the
// refresh asks every time.
IUlmarDADMethodFields* FieldsOf(CSubDevice* sub) {
    // dynamic_cast of a null pointer gives null, so a channel without a method and one whose
    // method lacks these fields look the same to the caller, and one test covers both.
    return sub ? dynamic_cast<IUlmarDADMethodFields*>(sub->GetMethod()) : nullptr;
}

}  // namespace

CString FormatUlmarDADErrorWord(DWORD e) {
    if (e == 0) return kNone;
    // The bytes in the order the status reply carries them, lowest first.
    CString text;
    // The shift binds tighter than the mask, so e >> 8 & 0xFF is the second byte. An error word of
    // 0x00000102 prints as 0x02010000.
    text.Format(L"0x%02X%02X%02X%02X", e & 0xFF, e >> 8 & 0xFF, e >> 16 & 0xFF, e >> 24 & 0xFF);
    return text;
}

UlmarDADMonitorView MakeUlmarDADMonitorView(const UlmarDADMonitorInput& in) {
    const long s = in.DeviceState;
    UlmarDADMonitorView v;
    // The button names the action a click will take, not the present state. OnLamp splits the
    // device states for the same purpose, so a change to this test must be made there too.
    v.Lamp = Text(s <= 0 ? IDS_ULMARDAD_MON_TURN_LAMP_ON : IDS_ULMARDAD_MON_TURN_LAMP_OFF);
    v.LampState = GetDADDeviceStateText(static_cast<int>(s));
    v.LampEnabled = !in.Busy;
    // Busy is left out on purpose of the condition: autozero stays available during a run, and
    // OnAutozero asks for confirmation instead.
    v.AutozeroEnabled = s == ULMARDAD_STATE_LAMP_ON;
    v.IntensityEnabled = s == ULMARDAD_STATE_LAMP_ON && !in.Busy;
    v.ReportEnabled = !in.Busy;
    // Scans are allowed in the lamp-on state and in those numbered above it, whereas the intensity
    // reading needs exactly the lamp-on state.
    v.ScansEnabled = s >= ULMARDAD_STATE_LAMP_ON && !in.Busy;
    v.ErrorWord = FormatUlmarDADErrorWord(in.ErrorWord);

    const bool ratio = in.DFunction == ULMARDAD_DFUNC_A_OVER_B;
    for (int i = 0; i < kUlmarDADMonitorChannels; ++i) {
        const UlmarDADMonitorInput::Channel& c = in.Channels[i];
        const bool isRatio = i == kChannelD && ratio;
        v.ChannelEnabled[i] = c.Exists;
        v.Wavelength[i] = c.Exists && c.HasMethod ? Format(L"%.0lf nm", c.Wavelength) : CString(kNone);
        // In any other device state the channel shows dashes, so a value left over from earlier is
        // not presented as a current reading.
        if (c.Exists && s == ULMARDAD_STATE_LAMP_ON) {
            // The limits are inclusive and are tested before the ratio case, so they hold for a
            // ratio too. Inside them a ratio is the value divided by 1000: 1234.5 shows as 1.23450
            // on channel D with A/B selected, and as 1234.50 mAU on an absorbance channel.
            if (c.LastValue >= kAbsorbanceOver)
                v.Absorbance[i] = Text(IDS_DAD_ABSORBANCE_OVER);
            else if (c.LastValue <= kAbsorbanceUnder)
                v.Absorbance[i] = Text(IDS_ULMARDAD_MON_UNDER);
            else if (isRatio)
                v.Absorbance[i] = Format(L"%.5lf", c.LastValue / 1000.0);
            else
                v.Absorbance[i] = Format(L"%.2lf mAU", c.LastValue);
        } else {
            // The ratio has no unit, so its dashes carry none either.
            v.Absorbance[i] = isRatio ? CString(kNone) : CString(L"---- mAU");
        }
    }
    // With the plain D function the line is labelled as an absorbance; otherwise the label names
    // the function. The loaded label text is itself a format and has to take one string.
    if (in.DFunction != ULMARDAD_DFUNC_D) {
        v.DLabel.Format(Text(IDS_ULMARDAD_MON_D_LABEL), UlmarDADDFunctionText(in.DFunction).GetString());
    } else {
        v.DLabel = Text(IDS_ULMARDAD_MON_ABSORBANCE_D) + L":";
    }
    return v;
}

// Both arrays need at least count entries. A NaN value prints dashes, a NaN wavelength drops the "
// @ ... nm" part, and the two are independent of each other. Only the last line ends in a full
// stop, and a count of 0 gives an empty text.
CString FormatUlmarDADIntensities(int count, const double* values, const double* wavelengths) {
    CString text;
    const CString name = Text(IDS_ULMARDAD_MON_INTENSITY);
    for (int i = 0; i < count; ++i) {
        CString line;
        // A channel whose item the reply did not carry usable is unknown,
        // not 0 %.
        line.Format(L"%s %c:  %s %%", name.GetString(), static_cast<wchar_t>(L'A' + i),
                    std::isnan(values[i]) ? L"----" : FormatAbsorbanceText(values[i]).GetString());
        if (!std::isnan(wavelengths[i])) line += Format(L" @ %.0lf nm", wavelengths[i]);
        text += line;
        text += i + 1 < count ? L",\n" : L".";
    }
    return text;
}

// Fixed-width, zero-padded fields from year down to second make names of the same kind sort by
// time; 9:07:02 becomes 090702.
CString MakeUlmarDADScanFileName(bool intensity, const SYSTEMTIME& t) {
    CString stamp, name;
    stamp.Format(L"%04d%02d%02d_%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    name.Format(L"scan_%s_%s.txt", intensity ? L"int" : L"abs", stamp.GetString());
    return name;
}

// DoDataExchange binds entry i to m_Buttons[i], so this order decides which wrapper belongs to
// which button.
const UINT CUlmarDADMonitorPanel::kButtonIds[7] = {IDC_ULMARDAD_MON_LAMP,      IDC_ULMARDAD_MON_AUTOZERO,
                                                   IDC_ULMARDAD_MON_REPORT,    IDC_ULMARDAD_MON_INTENSITY,
                                                   IDC_ULMARDAD_MON_ABS_SCAN,  IDC_ULMARDAD_MON_INT_SCAN,
                                                   IDC_ULMARDAD_MON_DECODE};

// ---- accessors ---------------------------------------------------------------------------------

void CUlmarDADMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    // The pointers are borrowed and may be null; the methods that need one test it at the time of
    // use.
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

// Reports a missing channel and a state of another type, then returns null for either, so a caller
// only has to stop. A non-null result also proves that m_pSubDevice is set.
CUlmarDAD_DetectorState* CUlmarDADMonitorPanel::GetState() const {
    if (!m_pSubDevice) {
        KvoAssertFailed(kSource, __LINE__, L"pSD!=0");
        return nullptr;
    }
    auto* state = dynamic_cast<CUlmarDAD_DetectorState*>(m_pSubDevice->GetState());
    if (!state) KvoAssertFailed(kSource, __LINE__, L"pSt");
    return state;
}

// Needs only the general state interface and reports nothing: with no channel or no state the
// answer is not busy.
bool CUlmarDADMonitorPanel::IsBusy() const {
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    return state && state->IsBusy();
}

// The bound device goes first; without one the channel's own device is used, and null means that
// neither is known.
CDevice* CUlmarDADMonitorPanel::GetDevice() const {
    return m_pDevice ? m_pDevice : m_pSubDevice ? m_pSubDevice->GetDevice() : nullptr;
}

// The text is ready to show, while the caption is a string table id. If the window is already
// gone, the box opens without an owner.
int CUlmarDADMonitorPanel::MessageBox(const CString& text, UINT caption, UINT type) const {
    return ::MessageBoxW(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text, Text(caption), type);
}

// Outside a run there is no question and the answer is true. During one, No is the default button,
// so a stray Enter does not let the command through.
bool CUlmarDADMonitorPanel::ConfirmWhileBusy(UINT question) const {
    if (!IsBusy()) return true;
    return MessageBox(Text(question), IDS_ULMARDAD_MON_WARNING, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) ==
           IDYES;
}

// Expects a freshly constructed input: what cannot be read keeps its default, such as a DFunction
// of 0 when channel D has no method. On false the caller must not use the input, which may be
// untouched.
bool CUlmarDADMonitorPanel::ReadInput(UlmarDADMonitorInput& input) const {
    CUlmarDAD_DetectorState* state = GetState();
    if (!state) return false;
    CDevice* device = GetDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return false;
    }
    input.DeviceState = state->GetDeviceState();
    input.ErrorWord = state->GetErrorNumber();
    input.Busy = state->IsBusy();
    const long count = device->ChannelCount(ULMARDAD_CLSID_DETECTOR);
    for (int i = 0; i < kUlmarDADMonitorChannels; ++i) {
        // Indexes at or above the channel count are never asked of the device. With two channels,
        // entries 2 and 3 get a null sub-device and Exists stays false.
        CSubDevice* sub = i < count ? device->GetSubDevice(i, ULMARDAD_CLSID_DETECTOR) : nullptr;
        UlmarDADMonitorInput::Channel& c = input.Channels[i];
        c.Exists = sub && sub->IsActive();
        IUlmarDADMethodFields* fields = FieldsOf(sub);
        // Method and last value are taken even from an inactive channel; the view tests Exists
        // before it shows either.
        if (fields) {
            const ULMARDAD_METHOD_FIELDS f = fields->GetUlmarDADFields();
            c.HasMethod = true;
            c.Wavelength = f.Wavelength;
            // The D function is channel D's own.
            if (i == kChannelD) input.DFunction = f.DFunction;
        }
        if (auto* channel = dynamic_cast<CUlmarDAD_Detector*>(sub)) c.LastValue = channel->GetLastValue();
    }
    return true;
}

// ---- refresh -----------------------------------------------------------------------------------

void CUlmarDADMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    // Binding comes before the reading of the state, so the button wrappers are attached even when
    // ReadInput fails and the rest of the refresh is skipped.
    for (int i = 0; i < 7; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
    // A window set by Bind is kept; the dialog of the exchange only fills the gap when there is
    // none.
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();

    UlmarDADMonitorInput input;
    if (!ReadInput(input)) return;
    const UlmarDADMonitorView v = MakeUlmarDADMonitorView(input);

    SetMonitorItemText(m_hWnd, IDC_ULMARDAD_MON_LAMP, v.Lamp);
    SetMonitorItemText(m_hWnd, IDC_ULMARDAD_MON_LAMP_STATE, v.LampState);
    SetMonitorItemText(m_hWnd, IDC_ULMARDAD_MON_ERROR_WORD, v.ErrorWord);
    SetMonitorItemText(m_hWnd, IDC_ULMARDAD_MON_D_LABEL, v.DLabel);
    for (int i = 0; i < kUlmarDADMonitorChannels; ++i) {
        // The index is added to the id of channel A, so the ids of channels A to D must be
        // consecutive, for wavelengths and absorbances alike.
        SetMonitorItemText(m_hWnd, IDC_ULMARDAD_MON_WAVELENGTH_A + i, v.Wavelength[i]);
        SetMonitorItemText(m_hWnd, IDC_ULMARDAD_MON_ABSORBANCE_A + i, v.Absorbance[i]);
    }
    // Seven buttons and two items for each of four channels make 15 entries. Channel i takes
    // places 7 + 2i and 8 + 2i, so channel D fills the last two, 13 and 14.
    std::pair<int, bool> enabling[7 + 2 * kUlmarDADMonitorChannels] = {
        {IDC_ULMARDAD_MON_LAMP, v.LampEnabled},         {IDC_ULMARDAD_MON_AUTOZERO, v.AutozeroEnabled},
        {IDC_ULMARDAD_MON_DECODE, true},                {IDC_ULMARDAD_MON_INTENSITY, v.IntensityEnabled},
        {IDC_ULMARDAD_MON_REPORT, v.ReportEnabled},     {IDC_ULMARDAD_MON_ABS_SCAN, v.ScansEnabled},
        {IDC_ULMARDAD_MON_INT_SCAN, v.ScansEnabled}};
    for (int i = 0; i < kUlmarDADMonitorChannels; ++i) {
        enabling[7 + 2 * i] = {IDC_ULMARDAD_MON_WAVELENGTH_A + i, v.ChannelEnabled[i]};
        enabling[8 + 2 * i] = {IDC_ULMARDAD_MON_ABSORBANCE_A + i, v.ChannelEnabled[i]};
    }
    for (const auto& [id, enable] : enabling)
        KvoSetDlgItemState(m_hWnd, id, enable ? TRUE : FALSE, KVO_DLGITEM_MOVE_FOCUS);
}

// ---- commands ----------------------------------------------------------------------------------

bool CUlmarDADMonitorPanel::OnCommand(UINT id, UINT code) {
    // True means the click belonged to this panel, not that the command succeeded. Other
    // notifications and unknown ids give false.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_ULMARDAD_MON_LAMP: OnLamp(); return true;
    case IDC_ULMARDAD_MON_AUTOZERO: OnAutozero(); return true;
    case IDC_ULMARDAD_MON_REPORT: OnReport(); return true;
    case IDC_ULMARDAD_MON_DECODE: OnDecode(); return true;
    case IDC_ULMARDAD_MON_ABS_SCAN: OnScan(false); return true;
    case IDC_ULMARDAD_MON_INT_SCAN: OnScan(true); return true;
    case IDC_ULMARDAD_MON_INTENSITY: OnIntensity(); return true;
    default: return false;
    }
}

void CUlmarDADMonitorPanel::OnLamp() {
    CUlmarDAD_DetectorState* state = GetState();
    if (!state) return;
    // The button does what its text says: "Turn Lamp Off" shows for every
    // device state above 0 (warming, on, autozero, self-test), so each of
    // them switches the lamp off.
    const bool on = state->GetDeviceState() <= ULMARDAD_STATE_LAMP_OFF;
    CUlmarDAD_DetectorProtocol(m_pSubDevice).SetLamp(on);
}

void CUlmarDADMonitorPanel::OnAutozero() {
    if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"pSD!=0");
    // Read once, before the question: if the run ends while the box is open, the audit line is
    // still written for the run that was interrupted.
    const bool busy = IsBusy();
    if (busy && !ConfirmWhileBusy(IDS_ULMARDAD_MON_ASK_AUTOZERO)) return;
    // The run's record keeps that its baseline was moved by hand.
    if (busy) m_pSubDevice->WriteAuditMessage(Text(IDS_ULMARDAD_MON_AUTOZERO_DURING_RUN), 0, kAuditKind);
    CUlmarDAD_DetectorProtocol(m_pSubDevice).Autozero();
}

void CUlmarDADMonitorPanel::OnReport() {
    if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"pSD!=0");
    // The button is disabled while busy, but a run can have begun since the last refresh, so the
    // question is asked here as well.
    if (!ConfirmWhileBusy(IDS_ULMARDAD_MON_ASK_REPORT)) return;
    CString text;
    if (!CUlmarDAD_DetectorProtocol(m_pSubDevice).ReadReport(&text)) return;
    FormatDeviceReport(text);
    MessageBox(text, IDS_ULMARDAD_MON_DEVICE_REPORT, MB_OK);
}

void CUlmarDADMonitorPanel::OnDecode() {
    CUlmarDAD_DetectorState* state = GetState();
    if (!state) return;
    // Works on the error word already held in the state and sends nothing to the instrument, which
    // is why the button can stay enabled in every device state.
    MessageBox(FormatErrorBits(state->GetErrorNumber(), true), IDS_ULMARDAD_MON_DECODE_ERRORS, MB_OK);
}

void CUlmarDADMonitorPanel::OnIntensity() {
    if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"pSD!=0");
    // What the reply does not carry stays unknown.
    double values[kUlmarDADMonitorChannels];
    std::fill(std::begin(values), std::end(values), std::numeric_limits<double>::quiet_NaN());
    int count = kUlmarDADMonitorChannels;
    if (!CUlmarDAD_DetectorProtocol(m_pSubDevice).ReadIntensity(&count, values)) {
        MessageBox(Text(IDS_ULMARDAD_MON_TEST_FAILED), IDS_ULMARDAD_MON_ERROR, MB_OK | MB_ICONERROR);
        return;
    }
    // The count is of the items used, which need not be the first ones: a
    // line for each of the detector's channels, an unusable item's unknown.
    CDevice* device = GetDevice();
    // The channel count replaces the count from the reply; that one serves only when no device is
    // known.
    if (device) count = static_cast<int>(device->ChannelCount(ULMARDAD_CLSID_DETECTOR));
    // The arrays hold four entries, so a count outside 0 to 4 falls back to four, and surplus
    // lines show dashes.
    if (count < 0 || count > kUlmarDADMonitorChannels) count = kUlmarDADMonitorChannels;
    double wavelengths[kUlmarDADMonitorChannels];
    for (int i = 0; i < kUlmarDADMonitorChannels; ++i) {
        IUlmarDADMethodFields* fields = device ? FieldsOf(device->GetSubDevice(i, ULMARDAD_CLSID_DETECTOR)) : nullptr;
        wavelengths[i] = fields ? fields->GetUlmarDADFields().Wavelength : std::numeric_limits<double>::quiet_NaN();
    }
    MessageBox(FormatUlmarDADIntensities(count, values, wavelengths), IDS_ULMARDAD_MON_INTENSITY_RESULT, MB_OK);
}

CString CUlmarDADMonitorPanel::AskScanFile(bool intensity) const {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const CString title = Text(IDS_ULMARDAD_MON_SAVE_TITLE);
    CFileDialog dialog(FALSE, nullptr, MakeUlmarDADScanFileName(intensity, now), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       Text(IDS_ULMARDAD_MON_SAVE_FILTER), CWnd::FromHandle(m_hWnd));
    // The dialog structure keeps only the pointer, so the title must be a named string that
    // outlives DoModal.
    dialog.m_ofn.lpstrTitle = title;
    dialog.m_ofn.lpstrInitialDir = nullptr;
    if (dialog.DoModal() != IDOK) return CString();
    return dialog.GetPathName();
}

void CUlmarDADMonitorPanel::OnScan(bool intensity) {
    if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"pSD!=0");
    CScanData scan;
    // The scan is read before a file name is asked for: a failed reading never opens the save
    // dialog, and cancelling the dialog discards the scan without a message.
    scan.m_nKind = intensity ? DAD_SCAN_INTENSITY : DAD_SCAN_ABSORBANCE;
    // A scan without samples (the demo detector takes none) is no scan to
    // keep.
    if (!CUlmarDAD_DetectorProtocol(m_pSubDevice).ReadScan(intensity ? 1 : 0, &scan) || scan.m_Value.empty()) {
        MessageBox(Text(IDS_ULMARDAD_MON_SCAN_FAILED), IDS_ULMARDAD_MON_ERROR, MB_OK | MB_ICONERROR);
        return;
    }
    const CString path = AskScanFile(intensity);
    if (path.IsEmpty()) return;
    if (!CUlmarDAD_DetectorProtocol::SaveScanFile(scan, path)) {
        MessageBox(Text(IDS_ULMARDAD_MON_SAVE_FAILED), IDS_ULMARDAD_MON_ERROR, MB_OK | MB_ICONERROR);
        return;
    }
    CString saved;
    saved.Format(Text(IDS_ULMARDAD_MON_SCAN_SAVED), path.GetString());
    MessageBox(saved, IDS_ULMARDAD_MON_MESSAGE, MB_OK);
}
