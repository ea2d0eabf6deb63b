// CUbraMonitorPanel: what the Ubra pump's monitor shows and does. The
// monitor control (COMUbra_LCMonitor) hosts dialog 1200 and hands the panel
// its window, device and pump subdevice; on every refresh the panel shows
// one snapshot of the pump's state - its state text, flow and pressure in
// the units of the pump's user record, the level of input 1 - and enables
// Purge only while no run keeps the pump busy. Its buttons stop the pump,
// purge it at the model's largest flow (after the purge dialog) and resume
// the method's start (an auxiliary pump its initial flow); each files an
// operator message with the station first.
//
// A member of the monitor control, which owns it and its controls' wrappers.
// Everything runs on the thread of the monitor's window; each command goes
// through a pump protocol built on the stack for the one action, whose
// command lock and the runtime's send-and-wait serialise it with the poll
// and the gradient runner. The panel keeps no pump state, only what its
// indicator drew.
#pragma once

#include <afxwin.h>

#include "DigInOutButton.h"
#include "MonitorButton.h"

class CDataExchange;
class CDevice;
class CSubDevice;
class CUbraDevice;
class CUbra_LC;
class CUbra_LCState;

class CUbraMonitorPanel {
public:
    // Where missing objects are reported from: the monitor control.
    static constexpr LPCTSTR kSource = L"Ubra_LC\\COMUbra_LCMonitor";
    // The three buttons drawn as monitor buttons, in the order they bind.
    static const UINT kButtonIds[3];

    CUbraMonitorPanel() = default;
    CUbraMonitorPanel(const CUbraMonitorPanel&) = delete;
    CUbraMonitorPanel& operator=(const CUbraMonitorPanel&) = delete;

    // The panel's window (owner of its boxes and dialogs), device and pump;
    // the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's creation, once the dialog exists: the indicator as the
    // state last saw input 1.
    void InitControls();
    // The refresh (loading direction): binds the controls, fills the
    // read-outs and enables Purge. A missing object is reported and leaves
    // the panel as it was.
    void DoDataExchange(CDataExchange* pDX);
    // A click (BN_CLICKED) of the panel: true when it was one of its commands.
    bool OnCommand(UINT id, UINT code);

    void OnStop();
    void OnPurge();
    void OnResume();

    CMonitorButton m_Buttons[3];
    CDigInOutButton m_Input;

private:
    CUbraDevice* GetUbraDevice() const;
    // The pump and its state, each reported when missing.
    CUbra_LC* GetPump() const;
    CUbra_LCState* GetPumpState(CUbra_LC* pump) const;
    bool IsBusy() const;
    // The flow and pressure units of the pump's user record (ml/min and
    // MPa without one).
    void GetUserUnits(long& flowUnit, long& pressureUnit) const;

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
