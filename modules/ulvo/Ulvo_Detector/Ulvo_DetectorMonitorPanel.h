// CUlvo_DetectorMonitorPanel: what the Ulvo detector's monitor shows and
// does. The monitor control (COMUlvo_DetectorMonitor) hosts dialog 1101 and
// hands the panel its window, device and subdevice; on every refresh the
// panel fills the items from one copy of the state's status record and of
// the read-only configuration's lamp record (state, lamps, wavelength,
// absorbance, energies, errors, warnings, digital lines) and enables the
// actions; it carries out its buttons: the lamp switches, autozero, the
// output toggle, the decoded errors (acknowledged at the instrument) and
// warnings, and the information, log and scan dialogs.
//
// Everything runs on the thread of the monitor's window; each command goes
// through a protocol of its own built on the stack for the one action (the
// runtime keeps its transactions apart from the polling thread's), and in
// demo mode those protocols answer without the instrument. The panel keeps
// no instrument state: only what each indicator last drew, so that a
// refresh repaints what changed.
#pragma once

#include <memory>

#include <afxwin.h>

#include "BitMaskList.h"
#include "DigIcon3Button.h"
#include "DigInOutButton.h"
#include "MonitorButton.h"
#include "UlvoHWConfig.h"
#include "UlvoStatus.h"

class CDataExchange;
class CDevice;
class CSubDevice;
class CUlvo_Detector;
class CUlvo_DetectorState;
class CUlvoROConfig;
class DeviceReportHeader;

// What one refresh reads: the status record, the fitted lamps and the
// values the state, subdevice and method give beside it.
struct UlvoMonitorInput {
    CUlvoStatus Status;
    CUlvoHWConfig Lamps;
    bool Busy = false;
    long HighestWarning = -1;
    bool DetectorFlag = false;
    int AbsorbanceStatus = 0;  // ULVO_DATA_*
    double Absorbance = 0.0;   // mAU
    long DOutMode = 0;         // the method's "DOutCfg"
};

// What the panel then shows. Icons: 0 off, 1 on, 2 any other lamp state.
struct UlvoMonitorView {
    CString State, Wavelength, Absorbance, Errors, Warnings, Reference, Sample;
    int D2Icon = 0, WIcon = 0;
    bool LampsOff = false, LampD2 = false, LampW = false, LampsBoth = false, Autozero = false;
    bool DecodeWarnings = false, Info = false, Log = false, Scan = false;
    bool Inputs[2] = {};
    bool Output = false;        // bit 0 of the output byte, as it is
    bool OutputRemote = false;  // the method leaves the output to the user
};

// Pure; any thread.
UlvoMonitorView MakeUlvoMonitorView(const UlvoMonitorInput& input);

// The error (warning) box's text: a line "%03d: <text>" per number, the
// highest first, or `none` for an empty list.
CString FormatUlvoCodeLines(const CCodeIndexList& rising, CString (*text)(int, bool), const CString& none);

class CUlvo_DetectorMonitorPanel {
public:
    // The ten push buttons in the order they are bound.
    enum {
        BUTTON_LAMPS_OFF, BUTTON_LAMP_D2, BUTTON_LAMP_W, BUTTON_LAMPS_BOTH, BUTTON_AUTOZERO,
        BUTTON_DECODE_ERRORS, BUTTON_DECODE_WARNINGS, BUTTON_INFO, BUTTON_LOG, BUTTON_SCAN, BUTTON_COUNT
    };
    static const UINT kButtonIds[BUTTON_COUNT];
    static const UINT kInputIds[2];

    // Shown in the reports' driver line as "KvoVakuUlvo v3.5.0.0".
    static constexpr int kDriverVersion[4] = {3, 5, 0, 0};

    CUlvo_DetectorMonitorPanel() = default;
    CUlvo_DetectorMonitorPanel(const CUlvo_DetectorMonitorPanel&) = delete;
    CUlvo_DetectorMonitorPanel& operator=(const CUlvo_DetectorMonitorPanel&) = delete;

    // The panel's window (owner of its boxes and dialogs), device and
    // subdevice; the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's initialisation, once the dialog exists: inputs and
    // output as the state's last record gives them, lamps off, "test" hidden.
    void InitControls();
    // The refresh (loading direction): binds the controls, fills and enables
    // the items. A missing state, protocol, method or method part is
    // reported and leaves the panel as it was.
    void DoDataExchange(CDataExchange* pDX);
    // A click (BN_CLICKED) of the panel: true when it was one of its commands.
    bool OnCommand(UINT id, UINT code);

    // Lamps settled (each off or on) or lit are switched at once; otherwise
    // both go off first and the panel waits for that (at most 5 s).
    bool OnLamps(bool d2On, bool wOn);
    bool OnAutozero();
    bool OnOutputToggle();
    bool OnDecodeErrors();
    bool OnDecodeWarnings();
    bool OnInfo();
    bool OnLog();
    bool OnScan();

    // The five identity texts of the reports: model, serial number and
    // firmware of the read-only configuration, the pipe's description and
    // the driver text.
    DeviceReportHeader MakeReportHeader() const;

    CMonitorButton m_Buttons[BUTTON_COUNT];
    CDigIcon3Button m_D2Lamp{DIGICON3_SCALED};
    CDigIcon3Button m_WLamp{DIGICON3_SCALED};
    CDigInOutButton m_Inputs[2];
    CDigInOutButton m_Output;

private:
    CUlvo_Detector* GetDetector() const;
    CUlvo_DetectorState* GetState() const;
    CUlvoROConfig* GetROConfig() const;
    // The Yes/No question while an analysis runs; false when the user said
    // No. On Yes the run event `event` is recorded in the running analysis.
    bool ConfirmWhileBusy(UINT question, UINT event) const;
    // The checks and the question of Info, Log and Scan.
    bool ConfirmReportRead(UINT question, UINT event) const;
    int MessageBox(const CString& text, UINT caption, UINT type) const;
    static void ShowIcon(CDigIcon3Button& lamp, int icon);

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
