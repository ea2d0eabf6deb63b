// CHIDBoxSetupDlg: what the "Device Setup" dialogs of the signal-box modules
// do alike around their own controls. The dialog edits the device's own user
// configuration in place, under the device lock, and keeps a whole copy that
// Cancel puts back. It lists the attached boxes (the configured one selected;
// OK is possible when it is attached or in demo mode), lists them again on
// AutoDetect, identifies the chosen box on Test over the device's own pipe,
// edits the three filter times and the two input-3 thresholds in numeric
// edits, and on OK checks them all, listing every failed check in one
// message box that keeps the dialog open.
//
// A module's dialog derives, names its controls and texts in a layout, gives
// the frame its configuration's HID settings and input settings, and exchanges
// its own controls after the frame's. Made by the module's factory and run
// modally on the station's window thread; Test blocks it while the box is
// opened and closed. The module's free-port list goes with the window.
#pragma once

#include <afxwin.h>

#include "HIDInputSettings.h"
#include "HelpDlg.h"
#include "MyNumEdit.h"
#include "SDKDialogs.h"

class CUSBHIDPipeConfig;

// The ranges of the box's input settings.
constexpr double kHIDBoxMaxFilterTime = 10000.0;  // ms
constexpr double kHIDBoxMaxThreshold = 4096.0;    // mV
constexpr int kHIDBoxFilteredInputs = CHIDInputSettings::kInputs;

// The module's texts of the checks: a filter time, the up and the down
// threshold out of range (each formatted with the value and the range), and
// the down threshold above the up threshold.
struct HIDBoxCheckTexts {
    UINT filter;
    UINT up;
    UINT down;
    UINT order;
};

// Every check of the times and thresholds that fails, one message a line, in
// the order filter times, up threshold, down threshold, their order; empty
// when all pass.
CString CheckHIDBoxInputSettings(const CHIDInputSettings& settings, const HIDBoxCheckTexts& texts);
// The status line of an identified box: "RILOHID, fw: <firmware>, sn: <serial>".
CString HIDBoxIdentityText(const CString& firmware, const CString& serial);

// The module's control ids and texts.
struct HIDBoxSetupLayout {
    int port;
    int autoDetect;
    int test;
    int status;
    int filterTime[kHIDBoxFilteredInputs];
    int upThreshold;
    int downThreshold;
    UINT searchingText;
    UINT notFoundText;
    UINT demoSerialText;
    UINT errorCaption;
    HIDBoxCheckTexts checks;
    // The numeric edits' names. A named edit refuses a value out of its
    // range itself, with its own message, when the controls are stored (and
    // OK stops there); unnamed edits leave every value to OK's checks.
    LPCTSTR filterName = nullptr;
    LPCTSTR upName = nullptr;
    LPCTSTR downName = nullptr;
    // Settings that name no box (no serial number) take the first box
    // listed, as the pipe would: it is shown chosen and OK is possible.
    bool firstBoxWhenUnnamed = false;
};

class CHIDBoxSetupDlg : public CHelpDlg, public CRWConfigDlg {
public:
    // `source` names the module's dialog in its reports.
    CHIDBoxSetupDlg(UINT templateId, CDevice* pDevice, CWnd* pParent, const HIDBoxSetupLayout& layout,
                    LPCTSTR source);
    ~CHIDBoxSetupDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;

    // The controls into the configuration, then the box list anew.
    void OnAutoDetect();
    // The chosen box identified over the device's pipe, the result in the
    // status line; the demo serial number in demo mode.
    void OnTest();

protected:
    // Where the module's configuration keeps what the frame edits; null (and
    // nothing edited) without a configuration.
    virtual CUSBHIDPipeConfig* GetHIDConfig() const = 0;
    virtual CHIDInputSettings* GetInputSettings() const = 0;
    // The identification of the box over the device's open pipe; called
    // inside the device's exchange.
    virtual bool IdentifyBox(CString* serial, CString* firmware);
    // The module's lists filled on opening, before the controls are loaded.
    virtual void FillLists() {}

    // The box choice and the numeric edits; the caller's own controls after.
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

    const HIDBoxSetupLayout m_Layout;
    LPCTSTR m_pszSource;

private:
    // The attached boxes into the list; OK enabled when the configured box
    // is among them or in demo mode.
    void FillBoxList();
    // The chosen box into the HID settings; the caller holds the device lock.
    void TakeBoxChoice(CUSBHIDPipeConfig& config);
    void SetStatus(UINT textId);

    CComboBox m_PortCombo;
    CMyNumEdit m_FilterEdit[kHIDBoxFilteredInputs];
    CMyNumEdit m_UpEdit;
    CMyNumEdit m_DownEdit;
};
