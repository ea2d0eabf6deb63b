// CUlmarDADMonitorPanel: what the UlmarDAD detector's status panel shows and
// does. The monitor control (COMUlmarDAD_DetectorMonitor) hosts dialog 1101
// and hands the panel its window, device and channel; on every refresh the
// panel reads the channel's state anew (device state, error word, busy) and
// each channel's wavelength and last absorbance, fills the lines and enables
// the buttons. It carries out the seven buttons: the lamp, autozero, the
// decoded error word and the test functions (device report, intensities,
// absorbance and intensity scans saved to a text file).
//
// A member of the monitor control, which owns it and its buttons' wrappers.
// Everything runs on the thread of the monitor's window; each command goes
// through a channel protocol built on the stack for the one action, which
// the runtime's send-and-wait serialises with the poll. The panel keeps no
// instrument state.
#pragma once

#include <afxwin.h>

#include "MonitorButton.h"

class CDataExchange;
class CDevice;
class CSubDevice;
class CUlmarDAD_DetectorState;
struct CScanData;

inline constexpr int kUlmarDADMonitorChannels = 4;

// What one refresh reads.
struct UlmarDADMonitorInput {
    struct Channel {
        bool Exists = false;     // below the device's channel count and active
        bool HasMethod = false;  // its method offers the UlmarDAD fields
        double Wavelength = 0.0;
        double LastValue = 0.0;  // mAU
    };
    long DeviceState = 0;
    DWORD ErrorWord = 0;
    bool Busy = false;
    long DFunction = 0;  // channel D's own method's
    Channel Channels[kUlmarDADMonitorChannels];
};

// What the panel then shows.
struct UlmarDADMonitorView {
    CString Lamp, LampState, ErrorWord, DLabel;
    CString Wavelength[kUlmarDADMonitorChannels], Absorbance[kUlmarDADMonitorChannels];
    bool ChannelEnabled[kUlmarDADMonitorChannels] = {};
    bool LampEnabled = false, AutozeroEnabled = false, IntensityEnabled = false, ReportEnabled = false;
    bool ScansEnabled = false;
};

// Pure (the texts come from the module's string table); any thread.
UlmarDADMonitorView MakeUlmarDADMonitorView(const UlmarDADMonitorInput& input);
// The error word as its four bytes, lowest first ("0x%02X%02X%02X%02X"), or
// "----" for none.
CString FormatUlmarDADErrorWord(DWORD errorWord);
// The intensity box's text: one line per value, "Intensity A:  12.34 %"
// ("----" for a value that is not a number: the reply had no usable item)
// followed by " @ 254 nm" when `wavelengths[i]` is a number, joined by ",\n"
// and ended by ".". `wavelengths` has room for `count` values.
CString FormatUlmarDADIntensities(int count, const double* values, const double* wavelengths);
// "scan_<abs|int>_YYYYMMDD_hhmmss.txt" for the local time `time`.
CString MakeUlmarDADScanFileName(bool intensity, const SYSTEMTIME& time);

class CUlmarDADMonitorPanel {
public:
    // Where missing objects are reported from: the monitor control.
    static constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\COMUlmarDAD_DetectorMonitor";
    // The seven monitor buttons, in the order they bind.
    static const UINT kButtonIds[7];

    CUlmarDADMonitorPanel() = default;
    CUlmarDADMonitorPanel(const CUlmarDADMonitorPanel&) = delete;
    CUlmarDADMonitorPanel& operator=(const CUlmarDADMonitorPanel&) = delete;

    // The panel's window (owner of its boxes and dialogs), device and
    // channel; the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // The monitor's creation, once the dialog exists. The panel draws
    // everything on the first refresh.
    void InitControls() {}
    // The refresh (loading direction): binds the buttons, fills and enables
    // the items. A missing object is reported and leaves the panel as it was.
    void DoDataExchange(CDataExchange* pDX);
    // A click (BN_CLICKED) of the panel: true when it was one of its commands.
    bool OnCommand(UINT id, UINT code);

    void OnLamp();
    void OnAutozero();
    void OnReport();
    void OnDecode();
    void OnIntensity();
    void OnScan(bool intensity);

    CMonitorButton m_Buttons[7];

private:
    CUlmarDAD_DetectorState* GetState() const;
    bool IsBusy() const;
    CDevice* GetDevice() const;
    // The monitor's view of the device's channels: the state, the channels
    // and their methods.
    bool ReadInput(UlmarDADMonitorInput& input) const;
    // The question asked before a command during a run; false to stop.
    bool ConfirmWhileBusy(UINT question) const;
    int MessageBox(const CString& text, UINT caption, UINT type) const;
    // The save dialog's answer: the chosen path, or empty when cancelled.
    CString AskScanFile(bool intensity) const;

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
