// CPemraMonitorPanel: what the Pemra collector's monitor shows and does. The
// monitor control (COMPemra_FRCMonitor) hosts dialog 1101 and hands the panel
// its window, device and collector subdevice; on every refresh the panel
// fills the lines from one copy of the device's status block (state, tube
// position, errors, warnings, digital lines) and the collector's run values
// (volume, flow) and enables the manual buttons by whether a run is active;
// it carries out its buttons: collect all, waste all, method resume, next
// tube, reset of the tube position, the output toggle, the decoded errors
// (acknowledged at the collector) and warnings, and the information and log
// read-outs.
//
// Everything runs on the thread of the monitor's window; each command to the
// collector goes through a device protocol built on the stack for the one
// action, and in demo mode those answer without the instrument. The manual
// modes and the next-tube request are the subdevice's, which the worker acts
// on. The panel keeps no instrument state, only what its indicators drew.
#pragma once

#include <functional>

#include <afxwin.h>

#include "BitMask64.h"
#include "BitMaskList.h"
#include "DigInOutButton.h"
#include "MonitorButton.h"
#include "PemraProtocol.h"

class CDataExchange;
class CDevice;
class CPemraDevice;
class CPemraROConfig;
class CPemra_FRC;
class CPemra_FRCMethod;
class CPemra_FRCState;
class CSubDevice;
class DeviceReportHeader;

// What one refresh reads.
struct PemraMonitorInput {
    PEMRA_STATUS Status;
    CBitMask64 Errors, Warnings;
    bool RunActive = false;
    int CurrentTube = 0;   // the collector subdevice's
    double TubeVolume = 0.0;  // ml in the current tube
    double WorkerFlow = 0.0;  // ml/min of the worker's last cycle
    // The method's values.
    int StartTube = 1;
    int ResetAt = 0;     // 0 each run
    int FlowSource = 0;  // 0 the constant flow rate, 1 the LC gradient
    double FlowRate = 0.0;
    int DOutMode = 0;
};

// What the panel then shows.
struct PemraMonitorView {
    CString State, Tube, LastVolume, Flow, Errors, Warnings;
    bool CollectAll = false, WasteAll = false, Next = false;
    bool Reset = false, Info = false, Log = false;
    bool Inputs[3] = {};
    bool Output = false;        // bit 0 of the output byte, as it is
    bool OutputRemote = false;  // the method leaves the output to the user
};

// Pure; any thread.
PemraMonitorView MakePemraMonitorView(const PemraMonitorInput& input);
// The tube line: home with the tube the next run starts at, undefined, or
// the tube with its rack and position.
CString FormatPemraTubePosition(const PEMRA_STATUS& status, int currentTube, int startTube, int resetAt);
// The error (warning) box's text: a line "%03d: <text>" per code, the
// highest first, or `none` for an empty list.
CString FormatPemraCodeLines(const CCodeIndexList& rising, CString (*text)(int), const CString& none);

class CPemraMonitorPanel {
public:
    // Where missing objects are reported from: the monitor control.
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\COMPemra_FRCMonitor";
    // The nine push buttons in the order they are bound.
    enum {
        BUTTON_RESUME, BUTTON_COLLECT_ALL, BUTTON_WASTE_ALL, BUTTON_NEXT, BUTTON_RESET, BUTTON_DECODE_ERRORS,
        BUTTON_DECODE_WARNINGS, BUTTON_INFO, BUTTON_LOG, BUTTON_COUNT
    };
    static const UINT kButtonIds[BUTTON_COUNT];
    static const UINT kInputIds[3];
    // Shown in the reports' driver line as "KvoVakuPemra v1.7.0.0".
    static constexpr int kDriverVersion[4] = {1, 7, 0, 0};
    // The collector's running state, which "Reset" waits for.
    static constexpr BYTE kRunningState = 3;
    static constexpr DWORD kRunningWaitMs = 1500;

    // Opens the information (log) dialog for `device` with the report
    // header the panel made.
    using ReportDialogOpener = std::function<void(HWND owner, CDevice* device, const DeviceReportHeader& header)>;

    CPemraMonitorPanel() = default;
    CPemraMonitorPanel(const CPemraMonitorPanel&) = delete;
    CPemraMonitorPanel& operator=(const CPemraMonitorPanel&) = delete;

    // The panel's window (owner of its boxes and dialogs), device and
    // subdevice; the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's creation, once the dialog exists: inputs and output as
    // the device's digital lines give them, "Start", "Stop" and "test"
    // hidden.
    void InitControls();
    // The refresh (loading direction): binds the controls, fills and enables
    // the items. A missing object is reported and leaves the panel as it was.
    void DoDataExchange(CDataExchange* pDX);
    // A click (BN_CLICKED) of the panel: true when it was one of its commands.
    bool OnCommand(UINT id, UINT code);

    void OnCollectAll();
    void OnWasteAll();
    void OnResume();
    void OnNext();
    void OnReset();
    void OnStart();
    void OnStop();
    void OnOutputToggle();
    void OnDecodeErrors();
    void OnDecodeWarnings();
    void OnInfo();
    void OnLog();

    // The five identity texts of the reports: model, serial number and
    // firmware of the read-only configuration, the pipe's description and
    // the driver text.
    DeviceReportHeader MakeReportHeader() const;

    CMonitorButton m_Buttons[BUTTON_COUNT];
    CDigInOutButton m_Inputs[3];
    CDigInOutButton m_Output;
    // The module's information and log dialogs over the device information
    // report; tests put openers of their own here.
    ReportDialogOpener m_OpenInfo{&OpenPemraInfoDialog}, m_OpenLog{&OpenPemraLogDialog};
    static void OpenPemraInfoDialog(HWND owner, CDevice* device, const DeviceReportHeader& header);
    static void OpenPemraLogDialog(HWND owner, CDevice* device, const DeviceReportHeader& header);

private:
    CPemraDevice* GetPemraDevice() const;
    CPemra_FRC* GetCollector() const;
    CPemra_FRCState* GetState() const;
    CPemraROConfig* GetROConfig() const;
    // Device and collector, each reported when missing.
    bool HaveDeviceAndCollector() const;
    bool IsRunActive() const;
    // The checks and the question of Info and Log; false to stop.
    bool ConfirmReportRead(UINT question) const;
    int MessageBox(const CString& text, UINT caption, UINT type) const;

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
