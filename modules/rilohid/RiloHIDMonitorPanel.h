// CRiloHIDMonitorPanel: what the RiloHID monitor (dialog 1101) shows - the
// names of the box's three inputs from the user configuration, an indicator
// per input with its debounced level, and the analog input's voltage
// ("%.0f mV"). Each indicator is redrawn only when its level changes.
//
// A member of the monitor control (COMRiloHID_SignalAuxiliaryMonitor),
// which hands it the window, the device and the connected signal before
// each call. Everything runs on the monitor window's thread; it reads one
// copy of the device's input state per refresh.
#pragma once

#include <afxwin.h>

#include "DigInOutButton.h"
#include "HIDInputSignals.h"

class CDataExchange;
class CDevice;
class CSubDevice;

// What one refresh shows.
struct RiloHIDMonitorView {
    CString Names[3];
    bool Levels[3] = {};
    CString Voltage;
};

// Pure: the view of an input state and the three input names.
RiloHIDMonitorView MakeRiloHIDMonitorView(const HIDInputState& state, const CString (&names)[3]);

class CRiloHIDMonitorPanel {
public:
    static constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\COMRiloHID_SignalAuxiliaryMonitor";

    CRiloHIDMonitorPanel() = default;
    CRiloHIDMonitorPanel(const CRiloHIDMonitorPanel&) = delete;
    CRiloHIDMonitorPanel& operator=(const CRiloHIDMonitorPanel&) = delete;

    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);
    // The indicators show the plain icon pair.
    void InitControls();
    // The refresh: binds the indicators and fills names, levels and voltage.
    // Without a RiloHID device the panel stays as it was.
    void DoDataExchange(CDataExchange* pDX);
    // The panel has no buttons of its own.
    bool OnCommand(UINT, UINT) { return false; }

    CDigInOutButton m_Inputs[3];

private:
    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
