// CNerioMonitorPanel: what the Nerio collector's monitor shows and does. The
// monitor control (COMNerio_FRCMonitor) hosts dialog 1101 and hands the panel
// its window, the device and the collector; on every refresh the panel shows
// the box's three debounced inputs (an input is active while it is low),
// their names from the user configuration and the collector's status text.
//
// In demo mode the three input lamps are drawn as buttons, and a click
// toggles that input of the device as a box's edge would: In1 tells the
// station, In2 also ends (set) or starts (cleared) a recycle interval and
// In3 a fraction while a run is in progress; In3 also moves the analog input
// above or below its thresholds. Outside demo mode the lamps are bare icons
// and a click changes nothing. The look is chosen when the monitor opens.
//
// A member of the monitor control, which owns it and its controls'
// wrappers. Everything runs on the thread of the monitor's window; the
// toggles reach the device's input state, which the receive and poll
// threads share, through its atomic operations.
#pragma once

#include <afxwin.h>

#include "DigInOutButton.h"

class CDataExchange;
class CDevice;
class CSubDevice;
class CNerioDevice;
class CNerio_FRC;

class CNerioMonitorPanel {
public:
    // Where missing objects are reported from: the monitor control.
    static constexpr LPCTSTR kSource = L"COMNerio_FRCMonitor";
    static constexpr int kInputs = 3;
    // The analog input's level after a demo toggle of input 3 (mV).
    static constexpr double kDemoHighVoltage = 2500.0;
    static constexpr double kDemoLowVoltage = 0.0;

    CNerioMonitorPanel() = default;
    CNerioMonitorPanel(const CNerioMonitorPanel&) = delete;
    CNerioMonitorPanel& operator=(const CNerioMonitorPanel&) = delete;

    // The panel's window, device and collector; the monitor sets them
    // before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's creation: the lamps' look (buttons in demo mode, bare
    // icons otherwise; enabled either way) and the hidden text.
    void InitControls();
    // The refresh: binds the lamps, shows the inputs, their names and the
    // status. Before a device is bound the read-outs stay as they are.
    void DoDataExchange(CDataExchange* pDX);
    // A click (BN_CLICKED) of In1..In3: handled, whatever it did.
    bool OnCommand(UINT id, UINT code);
    // The demo toggle of input `index` (0 to 2); nothing outside demo mode.
    void OnInputClicked(int index);

    CDigInOutButton m_Inputs[kInputs];

private:
    CNerioDevice* GetNerioDevice() const;

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
