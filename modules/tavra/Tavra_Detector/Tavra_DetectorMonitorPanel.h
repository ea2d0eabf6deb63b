// CTavra_DetectorMonitorPanel: what the Detector's monitor shows and does.
// The monitor control (COMTavra_DetectorMonitor) hosts dialog 1101 and
// hands the panel its window, device and channel; the panel fills the
// dialog's items from the instrument's record and configurations on every
// refresh, and carries out the commands of its buttons: lamps, autozero,
// digital output 1, the decoded error and warning lists, and the device
// information and log dialogs.
//
// Everything runs on the thread of the monitor's window. The record, the
// error and warning sets and the configurations are written by the runtime's
// threads, so the panel reads them as snapshots under the device's locks.
#pragma once

#include <afxwin.h>

#include "BitMask64.h"
#include "DigIcon3Button.h"
#include "DigInOutButton.h"
#include "MonitorButton.h"

class CDataExchange;
class CDevice;
class CSubDevice;
class CTavraDevice;
class CTavra_Detector;
class CTavraRWConfig;
class CTavraROConfig;
class CBasePoolMethod;

class CTavra_DetectorMonitorPanel {
public:
    // Buttons in the order they are bound.
    enum { BUTTON_OFF, BUTTON_D2, BUTTON_W, BUTTON_BOTH, BUTTON_AUTOZERO, BUTTON_DECODE_ERRORS,
           BUTTON_DECODE_WARNINGS, BUTTON_INFO, BUTTON_LOG, BUTTON_SCAN, BUTTON_COUNT };
    static const UINT kButtonIds[BUTTON_COUNT];

    CTavra_DetectorMonitorPanel() = default;
    CTavra_DetectorMonitorPanel(const CTavra_DetectorMonitorPanel&) = delete;
    CTavra_DetectorMonitorPanel& operator=(const CTavra_DetectorMonitorPanel&) = delete;

    // The panel's window (the owner of its message boxes) and what it shows;
    // the monitor sets them before each call.
    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);

    // Resets the indicators and lines to the record's present state
    // (called when the monitor connects, before the first refresh).
    void InitControls();
    // The refresh: binds the buttons, writes every text and enabled state.
    // Any missing source leaves the panel as it was.
    void DoDataExchange(CDataExchange* pDX);
    // A button click (BN_CLICKED) of the panel: true when it was one of the
    // panel's commands and was carried out.
    bool OnCommand(UINT id, UINT code);

    void OnLampsOff() { SetLamps(0); }
    void OnLampD2() { SetLamps(1); }
    void OnLampW() { SetLamps(2); }
    void OnLampsBoth() { SetLamps(3); }
    bool OnAutozero();
    bool OnOutput1();
    bool OnDecodeErrors();
    bool OnDecodeWarnings();
    bool OnInfo();
    bool OnLog();

    CTavraDevice* GetTypedDevice() const;
    CTavra_Detector* GetTypedSubDevice() const;
    CBasePoolMethod* GetMethod() const;
    CTavraRWConfig* GetRWConfig() const;
    CTavraROConfig* GetROConfig() const;

    CMonitorButton m_Buttons[BUTTON_COUNT];
    CDigIcon3Button m_D2Lamp{DIGICON3_MODULE_SIZE};
    CDigIcon3Button m_WLamp{DIGICON3_MODULE_SIZE};
    CDigInOutButton m_Inputs[2];
    CDigInOutButton m_Output;

private:
    bool SetLamps(BYTE mask);
    // The Yes/No question while an analysis runs; on Yes the audit line.
    // False when the user declined.
    bool ConfirmWhileBusy(UINT question, UINT audit);
    bool IsBusy() const;
    // The codes of `mask`, highest first, one "%03d: text" line each, or
    // the `none` text, in a message box titled `caption`.
    void ShowCodeList(const CBitMask64& mask, CString (*codeText)(int, bool), UINT none, UINT caption) const;
    // The monitor's Info and Log: the device information and log dialogs.
    bool ShowDeviceDialog(bool log);
    int MessageBox(const CString& text, const CString& caption, UINT type) const;
    void SetItemText(int id, const CString& text) const;
    static void SetLampState(CDigIcon3Button& lamp, BYTE status);

    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
};
