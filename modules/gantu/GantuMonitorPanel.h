// CGantuMonitorPanel: what the Gantu pump's monitor shows and does. The
// monitor control (COMGantu_LCMonitor) hosts dialog 1101 and hands the panel
// its window, device and pump channel; on every refresh the panel fills the
// lines from one copy of the pump's status record (state, total flow and
// pressure in the user's units, the channels' shares under their letters,
// compensation, errors, warnings, digital lines) and enables the buttons by
// whether a run is active; it carries out its buttons: stop, purge (with its
// dialog), resume, compensation learning, the decoded errors (acknowledged
// at the pump) and warnings, the solvent volumes (with their dialog), the
// output toggle, and the information and log read-outs.
//
// The pump's record and its commands are the master channel's (the first
// channel carries the pump's communication), whichever channel the monitor
// shows: a monitor of channel B stops the pump as one of channel A does.
//
// A member of the monitor control, which owns it and its controls' wrappers.
// Everything runs on the thread of the monitor's window; each command goes
// through a channel protocol built on the stack for the one action, which
// the runtime's send-and-wait serialises with the poll. The panel keeps no
// instrument state, only what its indicators drew.
#pragma once

#include <functional>

#include <afxwin.h>

#include "DigInOutButton.h"
#include "GantuWire.h"
#include "MonitorButton.h"
#include "PumpStatus.h"

class CDataExchange;
class CDevice;
class CGantuDevice;
class CGantuPurgeAuxLCDialog;
class CGantuSolVolumeLCDialog;
class CGantu_LC;
class CGantu_LCState;
class CSubDevice;

// What one refresh reads.
struct GantuMonitorInput {
    PumpStatus Status;
    CString StateText;          // the pump's own state text
    bool HasWarning = false;    // the state holds a warning code
    bool Busy = false;          // a run is in progress
    bool LogBlocked = false;    // the state's extra busy flag (the run flag)
    long FlowUnit = 2;          // the station's user units
    long PressureUnit = 2;
    bool Channels[GANTU_CHANNELS] = {};  // the channel exists and is enabled
    LONG Firmware = GANTU_FW_UNKNOWN;
    long ValveIndex[GANTU_CHANNELS] = {0, 1, 2, 3};  // the method's valve map
    long DOutMode = 1;          // the method's DBDOutCfg
};

// What the panel then shows.
struct GantuMonitorView {
    CString State, Flow, FlowLabel, Pressure, PressureLabel, Compensation, Learning, Errors, Warnings;
    CString Letters[GANTU_CHANNELS], Shares[GANTU_CHANNELS];
    bool ShareEnabled[GANTU_CHANNELS] = {};
    bool Purge = false, DecodeWarnings = false, Log = false;
    bool Inputs[3] = {};
    bool Output = false;        // bit 0 of the output byte
    bool OutputRemote = false;  // the method leaves the output to the user
};

// Pure (the texts come from the module's string table); any thread.
GantuMonitorView MakeGantuMonitorView(const GantuMonitorInput& input);
// The control code that ends or starts compensation learning: while the
// pump learns, 109 to keep the best result or 105 to drop it; else 104.
BYTE GantuLearningControlCode(bool learning, bool keepResult);

class CGantuMonitorPanel {
public:
    // Where missing objects are reported from: the monitor control.
    static constexpr LPCTSTR kSource = L"Gantu_LC\\COMGantu_LCMonitor";
    // The warning the pump sets while it learns its compensation.
    static constexpr int kLearningWarning = 13;
    // The three buttons drawn as monitor buttons, in the order they bind.
    static const UINT kButtonIds[3];
    static const UINT kInputIds[3];

    // Opens the information (log) dialog for the pump's master channel with
    // the station's pressure unit.
    using ReportDialogOpener = std::function<void(HWND owner, CSubDevice* channel, long pressureUnit)>;

    CGantuMonitorPanel() = default;
    CGantuMonitorPanel(const CGantuMonitorPanel&) = delete;
    CGantuMonitorPanel& operator=(const CGantuMonitorPanel&) = delete;

    // The panel's window (owner of its boxes and dialogs), device and
    // channel; the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's creation, once the dialog exists: the indicators as the
    // state last saw the lines, the note hidden.
    void InitControls();
    // The refresh (loading direction): binds the controls, fills and enables
    // the items. A missing object is reported and leaves the panel as it was.
    void DoDataExchange(CDataExchange* pDX);
    // A click (BN_CLICKED) of the panel: true when it was one of its commands.
    bool OnCommand(UINT id, UINT code);

    void OnStop();
    void OnPurge();
    void OnResume();
    void OnOutputToggle();
    void OnLearning();
    void OnDecodeErrors();
    void OnDecodeWarnings();
    void OnSolventVolumes();
    void OnInfo();
    void OnLog();

    CMonitorButton m_Buttons[3];
    CDigInOutButton m_Inputs[3];
    CDigInOutButton m_Output;
    // The module's information and log dialogs over a stack report
    // protocol; tests put openers of their own here.
    ReportDialogOpener m_OpenInfo{&OpenGantuInfoDialog}, m_OpenLog{&OpenGantuLogDialog};
    static void OpenGantuInfoDialog(HWND owner, CSubDevice* channel, long pressureUnit);
    static void OpenGantuLogDialog(HWND owner, CSubDevice* channel, long pressureUnit);

private:
    CGantuDevice* GetGantuDevice() const;
    // The pump's master channel and its state; each reported when missing.
    CGantu_LC* GetMaster() const;
    CGantu_LCState* GetMasterState() const;
    bool IsBusy() const;
    // The station's units of the monitor's channel (base units without).
    void GetUserUnits(long& flowUnit, long& pressureUnit) const;
    // Files an operator action of the panel through the shown channel (kind
    // 5 during a run, else 3; the auxiliary pump's text when it is one).
    void ReportAction(UINT pumpText, UINT auxText) const;
    bool StopPump();
    // The busy question of Info, Log and the solvent volumes; false to stop.
    bool ConfirmWhileBusy(UINT question, UINT caption) const;
    int MessageBox(const CString& text, UINT caption, UINT type) const;

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
