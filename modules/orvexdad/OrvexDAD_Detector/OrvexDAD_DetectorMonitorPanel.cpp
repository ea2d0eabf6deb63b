/*
 * Shows the instrument's live state in the channel monitor dialog and carries out its buttons. On
 * a refresh, DoDataExchange calls ComputeView, which copies the stream scan, reads the busy flag
 * and the detectors, and lets ComputeOrvexDADChannelMonitor turn them into texts and enable flags
 * for the controls. Clicks arrive through OnCommand; the lamp, autozero and report handlers read
 * the state again instead of using the last refresh. Bind must come first, since both paths work
 * on the window, device and subdevice it stores.
 */
#include "OrvexDAD_DetectorMonitorPanel.h"

#include "DADDetectorState.h"
#include "DADTexts.h"
#include "Messages.h"
#include "ModuleText.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADDevice.h"
#include "OrvexDADProtocol.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDADScanDlg.h"
#include "OrvexDADStream.h"
#include "OrvexDAD_Detector.h"
#include "OrvexDAD_DetectorProtocol.h"
#include "SDKFunctions.h"
#include "orvexdad_monitor_ids.h"
#include "orvexdad_texts.h"

namespace {

// The instrument's state texts (the diode-array unit's string ids).
constexpr UINT kOrvexDADLampOffText = 3760;
constexpr UINT kOrvexDADWarmingText = 3761;
constexpr UINT kOrvexDADLampOnText = 3762;
constexpr UINT kOrvexDADAutozeroText = 3763;
constexpr UINT kOrvexDADSelftestText = 3764;
constexpr UINT kOrvexDADOverText = 3766;

// States without a case of their own, the measuring state 9 among them, read as lamp on.
UINT OrvexDADStateTextId(int state) {
    switch (state) {
        case 0:
            return kOrvexDADLampOffText;
        case 1:
            return kOrvexDADWarmingText;
        case 3:
            return kOrvexDADAutozeroText;
        case 7:
            return kOrvexDADSelftestText;
        default:
            return kOrvexDADLampOnText;
    }
}

CString OrvexDADMonitorText(UINT id) { return LoadModuleText(id, L""); }

}  // namespace

// The ids are built by adding to channel A's, so the dialog's four controls must be numbered
// consecutively in the order A to D; the same holds for the value fields.
const UINT COrvexDAD_DetectorMonitorPanel::kWavelengthIds[COrvexDADCommonDetectorMethod::CHANNELS] = {
    IDC_ORVEXDAD_MON_WAVELENGTH_A, IDC_ORVEXDAD_MON_WAVELENGTH_A + 1, IDC_ORVEXDAD_MON_WAVELENGTH_A + 2,
    IDC_ORVEXDAD_MON_WAVELENGTH_A + 3};
const UINT COrvexDAD_DetectorMonitorPanel::kValueIds[COrvexDADCommonDetectorMethod::CHANNELS] = {
    IDC_ORVEXDAD_MON_VALUE_A, IDC_ORVEXDAD_MON_VALUE_A + 1, IDC_ORVEXDAD_MON_VALUE_A + 2, IDC_ORVEXDAD_MON_VALUE_A + 3};

// The lowest byte is printed first: 0x04030201 becomes "0x01020304".
CString FormatOrvexDADErrorWord(DWORD errors) {
    if (errors == 0) return L"---";
    CString text;
    text.Format(L"0x%02X%02X%02X%02X", unsigned(errors & 0xFF), unsigned((errors >> 8) & 0xFF),
                unsigned((errors >> 16) & 0xFF), unsigned((errors >> 24) & 0xFF));
    return text;
}

OrvexDADChannelMonitorView ComputeOrvexDADChannelMonitor(
    int streamState, DWORD errors, bool busy,
    const OrvexDADMonitorChannel (&channels)[COrvexDADCommonDetectorMethod::CHANNELS]) {
    OrvexDADChannelMonitorView view;
    const bool measuring = streamState == kOrvexDADStateMeasuring;
    // The button names what a click will do. OnLamp tests the state with the same > 0, so the two
    // conditions must change together.
    view.lampText = OrvexDADMonitorText(streamState > 0 ? IDS_ORVEXDAD_MON_LAMP_OFF : IDS_ORVEXDAD_MON_LAMP_ON);
    view.lampEnabled = !busy;
    view.stateText = OrvexDADMonitorText(OrvexDADStateTextId(streamState));
    // Autozero stays available during an analysis because OnAutozero asks first; a scan has no
    // such question and is blocked while busy.
    view.autozeroEnabled = measuring;
    view.scanEnabled = measuring && !busy;
    view.reportEnabled = !busy;
    view.errorText = FormatOrvexDADErrorWord(errors);
    // An absent channel gets dashes in both fields; a present one keeps its wavelength while the
    // instrument is not measuring and loses only its value.
    for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i) {
        const OrvexDADMonitorChannel& c = channels[i];
        view.channelEnabled[i] = c.present;
        if (c.present)
            view.wavelengthText[i].Format(L"%d nm", int(c.wavelength));
        else
            view.wavelengthText[i].Format(L"%s nm", L"----");
        // Both limits count as outside: 5000.0 shows the over text, -5000.0 the under text, 4999.9
        // still the number.
        if (!c.present || !measuring)
            view.valueText[i].Format(L"%s mAU", L"----");
        else if (c.lastValue >= kOrvexDADValueLimit)
            view.valueText[i] = OrvexDADMonitorText(kOrvexDADOverText);
        else if (c.lastValue <= -kOrvexDADValueLimit)
            view.valueText[i] = OrvexDADMonitorText(IDS_ORVEXDAD_MON_UNDER);
        else
            view.valueText[i].Format(L"%.1lf mAU", c.lastValue);
    }
    return view;
}

// The pointers are borrowed: the panel stores them and never deletes them.
void COrvexDAD_DetectorMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

bool COrvexDAD_DetectorMonitorPanel::ComputeView(OrvexDADChannelMonitorView& view) const {
    auto* device = dynamic_cast<COrvexDADDevice*>(m_pDevice);
    if (!device) return false;
    CStreamScan scan;
    // State and error word are both taken from this one copy, so they belong to the same snapshot.
    device->GetOrvexDADStream().Snapshot(scan);
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    const bool busy = state && state->IsBusy();
    OrvexDADMonitorChannel channels[COrvexDADCommonDetectorMethod::CHANNELS];
    const auto* rw = dynamic_cast<const COrvexDADRWConfig*>(device->GetRWConfig());
    // Without a configuration the count is 0 and the channels keep their default, absent.
    const long count = rw ? rw->m_nChannels : 0;
    for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS && i < count; ++i) {
        auto* detector = dynamic_cast<COrvexDAD_Detector*>(device->GetSubDevice(i, ORVEXDAD_CLSID_DETECTOR));
        if (!detector || !detector->IsEnabled()) continue;
        channels[i] = {true, detector->GetWavelength(), detector->GetLastValue()};
    }
    view = ComputeOrvexDADChannelMonitor(scan.m_nState, scan.m_dwErrors, busy, channels);
    return true;
}

// Writes in one direction only, so the exchange object is not used.
void COrvexDAD_DetectorMonitorPanel::DoDataExchange(CDataExchange*) {
    OrvexDADChannelMonitorView view;
    if (!m_hWnd || !ComputeView(view)) return;
    ::SetDlgItemTextW(m_hWnd, IDC_ORVEXDAD_MON_LAMP, view.lampText);
    KvoSetDlgItemState(m_hWnd, IDC_ORVEXDAD_MON_LAMP, view.lampEnabled, 0);
    ::SetDlgItemTextW(m_hWnd, IDC_ORVEXDAD_MON_STATE, view.stateText);
    KvoSetDlgItemState(m_hWnd, IDC_ORVEXDAD_MON_AUTOZERO, view.autozeroEnabled, 0);
    KvoSetDlgItemState(m_hWnd, IDC_ORVEXDAD_MON_SCAN, view.scanEnabled, 0);
    KvoSetDlgItemState(m_hWnd, IDC_ORVEXDAD_MON_REPORT, view.reportEnabled, 0);
    // Decoding works on the error bits held in the subdevice's state, so it is offered whatever
    // the instrument is doing.
    KvoSetDlgItemState(m_hWnd, IDC_ORVEXDAD_MON_DECODE, TRUE, 0);
    ::SetDlgItemTextW(m_hWnd, IDC_ORVEXDAD_MON_ERRORS, view.errorText);
    for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i) {
        ::SetDlgItemTextW(m_hWnd, kWavelengthIds[i], view.wavelengthText[i]);
        ::SetDlgItemTextW(m_hWnd, kValueIds[i], view.valueText[i]);
        KvoSetDlgItemState(m_hWnd, kWavelengthIds[i], view.channelEnabled[i], 0);
        KvoSetDlgItemState(m_hWnd, kValueIds[i], view.channelEnabled[i], 0);
    }
}

bool COrvexDAD_DetectorMonitorPanel::OnCommand(UINT id) {
    switch (id) {
        case IDC_ORVEXDAD_MON_LAMP:
            OnLamp();
            return true;
        case IDC_ORVEXDAD_MON_AUTOZERO:
            OnAutozero();
            return true;
        case IDC_ORVEXDAD_MON_DECODE:
            OnDecode();
            return true;
        case IDC_ORVEXDAD_MON_REPORT:
            OnReport();
            return true;
        case IDC_ORVEXDAD_MON_SCAN:
            OnScan();
            return true;
        default:
            return false;
    }
}

// Takes a fresh snapshot; without an OrvexDAD device the answer is 0, which OnLamp treats as a
// lamp that is off.
int COrvexDAD_DetectorMonitorPanel::StreamState() const {
    auto* device = dynamic_cast<COrvexDADDevice*>(m_pDevice);
    if (!device) return 0;
    CStreamScan scan;
    device->GetOrvexDADStream().Snapshot(scan);
    return scan.m_nState;
}

bool COrvexDAD_DetectorMonitorPanel::IsBusy() const {
    IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
    return state && state->IsBusy();
}

int COrvexDAD_DetectorMonitorPanel::MessageBox(const CString& text, UINT caption, UINT type) const {
    return ::MessageBoxW(m_hWnd, text, OrvexDADMonitorText(caption), type);
}

int COrvexDAD_DetectorMonitorPanel::MessageBox(UINT text, UINT caption, UINT type) const {
    return MessageBox(OrvexDADMonitorText(text), caption, type);
}

bool COrvexDAD_DetectorMonitorPanel::ConfirmWhileBusy(UINT question) const {
    // Busy is read at the click, so an analysis begun since the last refresh still brings up the
    // question.
    if (!IsBusy()) return true;
    // No is the default button, so a stray Enter does not go ahead.
    return MessageBox(question, IDS_ORVEXDAD_MON_WARNING, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void COrvexDAD_DetectorMonitorPanel::OnLamp() {
    if (!m_pDevice) return;
    COrvexDADProtocol commands(m_pDevice);
    if (StreamState() > 0) {
        commands.SetStreaming(false);
        commands.SetLamp(false);
    } else {
        commands.SetLamp(true);
    }
}

void COrvexDAD_DetectorMonitorPanel::OnAutozero() {
    if (!m_pSubDevice || !m_pDevice) {
        KvoAssertFailed(L"COrvexDAD_DetectorMonitorPanel", __LINE__, L"pSD!=0");
        return;
    }
    if (IsBusy()) {
        if (!ConfirmWhileBusy(IDS_ORVEXDAD_MON_ASK_AUTOZERO)) return;
        // Noted before the command goes out, so the event stands whatever the instrument answers.
        KvoReportSubDeviceEvent(m_pSubDevice, 3, 0, 0, IDS_ORVEXDAD_MON_CHG_AUTOZERO);
    }
    COrvexDADProtocol commands(m_pDevice);
    commands.Autozero();
}

void COrvexDAD_DetectorMonitorPanel::OnDecode() {
    auto* state = m_pSubDevice ? dynamic_cast<CDADDetectorState*>(m_pSubDevice->GetState()) : nullptr;
    const DWORD bits = state ? state->GetErrorNumber() : 0;
    MessageBox(FormatErrorBits(bits, true), IDS_ORVEXDAD_MON_DECODE_CAPTION, MB_OK);
}

void COrvexDAD_DetectorMonitorPanel::OnReport() {
    auto* protocol = m_pSubDevice ? dynamic_cast<COrvexDAD_DetectorProtocol*>(m_pSubDevice->GetProtocol()) : nullptr;
    if (!protocol) return;
    // Asked before the read, so a refusal sends no report request to the instrument.
    if (!ConfirmWhileBusy(IDS_ORVEXDAD_MON_ASK_REPORT)) return;
    CString report;
    // Formatting is tried only on a report that was read; a failure of either step ends in the
    // error box below.
    if (protocol->ReadDeviceReport(&report) && FormatDeviceReport(report)) {
        MessageBox(report, IDS_ORVEXDAD_MON_REPORT_CAPTION, MB_OK);
        return;
    }
    MessageBox(IDS_ORVEXDAD_MON_REPORT_FAILED, IDS_ORVEXDAD_MON_ERROR, MB_OK | MB_ICONERROR);
}

void COrvexDAD_DetectorMonitorPanel::OnScan() {
    auto* protocol = m_pSubDevice ? dynamic_cast<COrvexDAD_DetectorProtocol*>(m_pSubDevice->GetProtocol()) : nullptr;
    CScanData scan;
    // A missing protocol and a failed read end in the same message, whereas OnReport returns
    // silently without a protocol.
    if (!protocol || !protocol->ReadScan(ORVEXDAD_SCAN_INTENSITY, &scan)) {
        MessageBox(IDS_ORVEXDAD_MON_SCAN_FAILED, IDS_ORVEXDAD_MON_ERROR, MB_OK | MB_ICONERROR);
        return;
    }
    CScanDialog dialog;
    // The dialog gets the address of the local scan, which stays valid because DoModal returns
    // only after the dialog closes and scan is destroyed after it.
    dialog.SetScan(&scan);
    dialog.DoModal();
}

// The caller owns the new panel and has to delete it.
COrvexDAD_DetectorMonitorPanel* CreateOrvexDAD_DetectorMonitorPanel() { return new COrvexDAD_DetectorMonitorPanel; }
