// CRiloHIDRWConfigDlg: the RiloHID "Device Setup" dialog, in which the user
// edits the device's own user configuration in place: which attached box
// (the list of boxes the HID settings match), the names of the four signals
// and the three inputs, the three debounce times and the two thresholds of
// input 3. AutoDetect lists the boxes again, Test identifies the chosen box
// and shows what it said. OK checks the values and lists every failed check
// in one message box; Cancel restores the copy the dialog started from.
//
// Made by the module's factory, run modally on the window thread; the test
// blocks the dialog while the pipe opens.
#pragma once

#include <afxwin.h>

#include "HelpDlg.h"
#include "MyNumEdit.h"
#include "RiloHIDRWConfig.h"
#include "SDKDialogs.h"

// The messages of OK's value checks, in the checks' order; empty when all
// pass.
CString RiloHIDSetupCheck(const CRiloHIDRWConfig& config);

class CRiloHIDRWConfigDlg : public CHelpDlg, public CRWConfigDlg {
public:
    static constexpr double kFilterMin = 0.0, kFilterMax = 10000.0;       // ms
    static constexpr double kThresholdMin = 0.0, kThresholdMax = 4096.0;  // mV

    CRiloHIDRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CRiloHIDRWConfigDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;
    CRiloHIDRWConfig* GetRiloRWConfig() const;

    void OnAutoDetect();
    void OnTest();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Lists the boxes and enables OK when the configured one is among them
    // (or in demo mode).
    void FillBoxList();
    // The box chosen in the list into the HID settings.
    void TakeChosenBox(CRiloHIDRWConfig& config);
    bool Identify(CString* serial, CString* firmware);

    CComboBox m_PortCombo;
    CMyNumEdit m_Filter[CRiloHIDRWConfig::INPUTS];
    CMyNumEdit m_UpThreshold, m_DownThreshold;
};
