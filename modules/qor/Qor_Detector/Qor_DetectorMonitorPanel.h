// CQor_DetectorMonitorPanel: what the Qor Detector's monitor shows and does.
// The monitor control (COMQor_DetectorMonitor) hosts dialog 1101 and hands
// the panel its window, device and channel; the panel fills the dialog's
// items from the device record and the configurations on every refresh
// (state, lamp, wavelengths and absorbances of channels A-D, error bits,
// data-line rate, and on series-18 instruments the two digital inputs and
// outputs), and carries out its buttons: lamp, autozero, the decoded error
// list, the device information, the two scans and the outputs.
//
// Everything runs on the thread of the monitor's window, the commands with a
// protocol of their own built on the stack for the one call (the runtime
// keeps its transactions apart from the device's polling). The record is
// written by the receive and polling threads: its scalars are atomics, its
// status byte and stream are copied under their locks; the configurations
// are read under the device lock.
#pragma once

#include <afxwin.h>

#include "DigIcon3Button.h"
#include "DigInOutButton.h"
#include "MonitorButton.h"

class CDataExchange;
class CDevice;
class CSubDevice;
class CQorDevice;
class CQorDeviceRecord;
class CQor_Detector;
class CQorRWConfig;
class CQorROConfig;
class CBasePoolMethod;
class CQorReportProtocol;
class DeviceReportHeader;

class CQor_DetectorMonitorPanel {
public:
    // Buttons in the order they are bound.
    enum { BUTTON_LAMP, BUTTON_AUTOZERO, BUTTON_DECODE, BUTTON_INFO, BUTTON_SCAN, BUTTON_SCAN_CCD, BUTTON_COUNT };
    static const UINT kButtonIds[BUTTON_COUNT];
    static const UINT kInputIds[2];
    static const UINT kOutputIds[2];

    CQor_DetectorMonitorPanel() = default;
    CQor_DetectorMonitorPanel(const CQor_DetectorMonitorPanel&) = delete;
    CQor_DetectorMonitorPanel& operator=(const CQor_DetectorMonitorPanel&) = delete;

    // The panel's window (the owner of its message boxes and dialogs) and
    // what it shows; the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's OnInitMonitor (once the dialog exists, before the first
    // refresh): the digital lines as the last status shows them, the lamp
    // indicator off, and no digital lines at all on instruments other than
    // series 18.
    void InitControls();
    // The refresh: binds the controls, writes every text and enabled state.
    // A missing device, user configuration or method leaves the panel as it
    // was.
    void DoDataExchange(CDataExchange* pDX);
    // A button click (BN_CLICKED) of the panel: true when it was one of the
    // panel's commands and was carried out.
    bool OnCommand(UINT id, UINT code);

    // Lamp off (with the stream first) while the instrument is busy, else on.
    bool OnLamp();
    // While an analysis runs only after the user agreed, noted in the
    // station's audit trail.
    bool OnAutozero();
    // The active error bits decoded in a message box; series-18 instruments
    // are told the errors were seen.
    bool OnDecode();
    bool OnInfo();
    bool OnScan() { return RunScan(false); }
    bool OnScanCCD() { return RunScan(true); }
    // Toggles output `index` (0, 1) when the method leaves it to the user.
    bool OnOutput(int index);

    CQorDevice* GetTypedDevice() const;
    CQor_Detector* GetTypedSubDevice() const;
    CBasePoolMethod* GetMethod() const;
    CQorRWConfig* GetRWConfig() const;
    CQorROConfig* GetROConfig() const;

    CDigIcon3Button m_Lamp{DIGICON3_SCALED};
    CMonitorButton m_Buttons[BUTTON_COUNT];
    CDigInOutButton m_Inputs[2];
    CDigInOutButton m_Outputs[2];

private:
    bool RunScan(bool ccd);
    // The Yes/No question `question` while an analysis runs; false when the
    // user declined. On Yes the station's audit trail gets `audit` (if any).
    bool ConfirmWhileBusy(UINT question, UINT audit = 0) const;
    bool IsAnalysisRunning() const;
    // The checks and the run question of Info and the scans: the device, or
    // null when something is missing or the user declined.
    CQorDevice* ConfirmInstrumentOperation() const;
    // The instrument sends spectra: they are wanted and it is streaming.
    static bool SpectraStreaming(const CQorDeviceRecord& record);
    // The five identity texts of the information report and the scans.
    DeviceReportHeader MakeReportHeader() const;
    void ShowDevInfoDialog(CQorReportProtocol& protocol, const DeviceReportHeader& header) const;
    int MessageBox(const CString& text, const CString& caption, UINT type) const;
    void SetItemText(int id, const CString& text) const;
    void SetLampIndicator(int value);
    // The inputs and outputs as the status byte gives them.
    void ShowDigitalLines(BYTE statusIO);

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
