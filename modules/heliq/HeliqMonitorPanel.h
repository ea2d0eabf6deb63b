// CHeliqMonitorPanel: what the Heliq thermostat's monitor shows and does. The
// monitor control (COMHeliq_ThermostatMonitor) hosts dialog 1101 and hands
// the panel its window, device and thermostat; on every refresh the panel
// fills the lines from one copy of the thermostat's status record (state,
// temperature and its difference to the method's set temperature in the
// user's unit, errors, warnings, the control lamp, the inputs and the
// output) and enables the buttons by whether a run is in progress; it
// carries out its buttons: the temperature control on or off, the output
// toggle, the decoded errors (acknowledged at the thermostat) and warnings,
// and the information and log dialogs.
//
// A member of the monitor control, which owns it and its controls' wrappers.
// Everything runs on the thread of the monitor's window; each command goes
// through a thermostat protocol built on the stack for the one action, which
// the runtime's send-and-wait serialises with the poll. The panel keeps no
// instrument state, only what its lamps drew.
#pragma once

#include <functional>

#include <afxwin.h>

#include "DigInOutButton.h"
#include "MonitorButton.h"
#include "ThermostatStatus.h"

class CDataExchange;
class CDevice;
class CHeliq_Thermostat;
class CHeliq_ThermostatState;
class CSubDevice;

// What one refresh reads.
struct HeliqMonitorInput {
    ThermostatStatus Status;
    bool HasWarning = false;        // the state holds a warning code
    bool Busy = false;              // a run is in progress
    long TemperatureUnit = 2;       // the station's user unit (degrees Celsius)
    double SetTemperature = 0.0;    // the current method's, degrees Celsius
};

// What the panel then shows.
struct HeliqMonitorView {
    CString State, Heating, Temperature, Difference, Errors, Warnings;
    bool HeatingEnabled = false, DecodeWarnings = false, Reports = false;
    bool ControlOn = false;
    bool Inputs[2] = {};
    bool Output = false;  // bit 0 of the output byte
};

// Pure (the texts come from the module's string table); any thread.
HeliqMonitorView MakeHeliqMonitorView(const HeliqMonitorInput& input);

class CHeliqMonitorPanel {
public:
    // Where missing objects are reported from: the monitor control.
    static constexpr LPCTSTR kSource = L"Heliq_Thermostat\\COMHeliq_ThermostatMonitor";
    // The five monitor buttons, in the order they bind.
    static const UINT kButtonIds[5];

    // Opens the information (log) dialog of the thermostat.
    using ReportDialogOpener = std::function<void(HWND owner, CSubDevice* thermostat)>;

    CHeliqMonitorPanel() = default;
    CHeliqMonitorPanel(const CHeliqMonitorPanel&) = delete;
    CHeliqMonitorPanel& operator=(const CHeliqMonitorPanel&) = delete;

    // The panel's window (owner of its boxes and dialogs), device and
    // thermostat; the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's creation, once the dialog exists: the lamps as the state
    // last saw the lines, the output clickable.
    void InitControls();
    // The refresh (loading direction): binds the controls, fills and enables
    // the items. A missing object is reported and leaves the panel as it was.
    void DoDataExchange(CDataExchange* pDX);
    // A click (BN_CLICKED) of the panel: true when it was one of its commands.
    bool OnCommand(UINT id, UINT code);

    void OnHeatingToggle();
    void OnOutputToggle();
    void OnDecodeErrors();
    void OnDecodeWarnings();
    void OnInfo();
    void OnLog();

    CMonitorButton m_Buttons[5];
    CDigInOutButton m_ControlOn;
    CDigInOutButton m_Inputs[2];
    CDigInOutButton m_Output;
    // The module's information and log dialogs over a stack report
    // protocol; tests put openers of their own here.
    ReportDialogOpener m_OpenInfo{&OpenHeliqInfoDialog}, m_OpenLog{&OpenHeliqLogDialog};
    static void OpenHeliqInfoDialog(HWND owner, CSubDevice* thermostat);
    static void OpenHeliqLogDialog(HWND owner, CSubDevice* thermostat);

private:
    CHeliq_Thermostat* GetThermostat() const;
    CHeliq_ThermostatState* GetState() const;
    bool IsBusy() const;
    long GetTemperatureUnit() const;
    // The busy question of Info and Log, with the station told when the
    // user reads anyway; false to stop.
    bool ConfirmWhileBusy(UINT question, UINT readDuringRun) const;
    // The read-only configuration the report header needs; reported when
    // missing.
    bool HasROConfig() const;
    int MessageBox(const CString& text, UINT caption, UINT type) const;
    void TellRefused(UINT text) const;

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
