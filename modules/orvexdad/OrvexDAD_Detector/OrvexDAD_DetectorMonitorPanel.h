// What the OrvexDAD channel monitor (dialog 1102) shows: the instrument's
// state from the last streamed line, the lamp button's text, which commands
// can be given now, the wavelengths and values of channels A to D and the
// error word. ComputeOrvexDADChannelMonitor derives all of it from a copy of
// the stream scan and the channels, so it can be checked without a window;
// COrvexDAD_DetectorMonitorPanel writes it into the dialog on every refresh.
// The monitor control (made by the module's COM layer) hosts the dialog and
// binds the panel to its window and subdevice. Window thread of the monitor.
#pragma once

#include <afxwin.h>

#include "OrvexDADCommonDetectorMethod.h"

class CDevice;
class CSubDevice;
class CStreamScan;

// The stream state in which the instrument measures (lamp on, ready).
constexpr int kOrvexDADStateMeasuring = 9;
// Values at or beyond this many mAU are out of the detector's range.
constexpr double kOrvexDADValueLimit = 5000.0;

// One channel as the monitor sees it: present when the device has that many
// channel detectors and the channel is enabled.
struct OrvexDADMonitorChannel {
    bool present = false;
    long wavelength = 0;     // nm
    double lastValue = 0.0;  // mAU
};

struct OrvexDADChannelMonitorView {
    CString lampText;
    bool lampEnabled = false;
    CString stateText;
    bool autozeroEnabled = false;
    bool scanEnabled = false;
    bool reportEnabled = false;
    CString errorText;
    CString wavelengthText[COrvexDADCommonDetectorMethod::CHANNELS];
    CString valueText[COrvexDADCommonDetectorMethod::CHANNELS];
    bool channelEnabled[COrvexDADCommonDetectorMethod::CHANNELS] = {};
};

// `busy`: the subdevice's state says an analysis runs.
OrvexDADChannelMonitorView ComputeOrvexDADChannelMonitor(
    int streamState, DWORD errors, bool busy,
    const OrvexDADMonitorChannel (&channels)[COrvexDADCommonDetectorMethod::CHANNELS]);

// "---" for no error, else the four bytes lowest first as they arrive.
CString FormatOrvexDADErrorWord(DWORD errors);

class COrvexDAD_DetectorMonitorPanel {
public:
    static const UINT kWavelengthIds[COrvexDADCommonDetectorMethod::CHANNELS];
    static const UINT kValueIds[COrvexDADCommonDetectorMethod::CHANNELS];

    COrvexDAD_DetectorMonitorPanel() = default;
    COrvexDAD_DetectorMonitorPanel(const COrvexDAD_DetectorMonitorPanel&) = delete;
    COrvexDAD_DetectorMonitorPanel& operator=(const COrvexDAD_DetectorMonitorPanel&) = delete;

    // The dialog's window and what it shows; the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);
    // The refresh: the view of the device's stream and channels written
    // into the dialog. Without an OrvexDAD device the panel stays as it was.
    void DoDataExchange(CDataExchange* pDX);
    // The view the refresh writes; false without an OrvexDAD device.
    bool ComputeView(OrvexDADChannelMonitorView& view) const;

    // A button click of the panel; true when it was one of its commands
    // (handled, whatever the command's outcome). The two further scan
    // buttons of the template have no command.
    bool OnCommand(UINT id);
    // Lamp off (stream off first) while the lamp burns, else on; answers ignored.
    void OnLamp();
    // While an analysis runs only after the user agreed, noted as an event of
    // the run. The instrument's answer is not shown.
    void OnAutozero();
    // The subdevice's error bits decoded in a message box.
    void OnDecode();
    // While an analysis runs only after the user agreed; the report or its failure in a message box.
    void OnReport();
    // The intensity scan in the scan dialog, or its failure in a message box.
    void OnScan();

private:
    // The yes/no question `question` while the subdevice is busy; false when
    // the user declined (true at once when it is not busy).
    bool ConfirmWhileBusy(UINT question) const;
    bool IsBusy() const;
    int StreamState() const;
    int MessageBox(UINT text, UINT caption, UINT type) const;
    int MessageBox(const CString& text, UINT caption, UINT type) const;

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};

// Creates the channel monitor's panel for the monitor control.
COrvexDAD_DetectorMonitorPanel* CreateOrvexDAD_DetectorMonitorPanel();
