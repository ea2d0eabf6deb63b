// CRiloHIDRWConfigDlg: the RiloHID "Device Setup" dialog, in which the user
// edits the device's own user configuration in place: which attached box, the
// names of the four signals and the three inputs, the three debounce times
// and the two thresholds of input 3. The box list, AutoDetect, Test, OK's
// checks and Cancel's restoring are the HID box frame's; settings that name
// no box take the first one attached, and the numeric edits are named, so a
// value out of an edit's range is refused by the edit before OK's checks.
//
// Made by the module's factory, run modally on the window thread; the test
// blocks the dialog while the pipe opens.
#pragma once

#include "HIDBoxSetupDlg.h"
#include "RiloHIDRWConfig.h"

// The messages of OK's value checks, in the checks' order; empty when all
// pass.
CString RiloHIDSetupCheck(const CRiloHIDRWConfig& config);

class CRiloHIDRWConfigDlg : public CHIDBoxSetupDlg {
public:
    static constexpr LPCTSTR kSource = L"CRiloHIDRWConfigDlg";
    static const HIDBoxSetupLayout kLayout;

    CRiloHIDRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CRiloHIDRWConfigDlg() override;

    CRiloHIDRWConfig* GetRiloRWConfig() const;

protected:
    CUSBHIDPipeConfig* GetHIDConfig() const override;
    CHIDInputSettings* GetInputSettings() const override;
    // Through the module's own protocol, as the connect identifies the box.
    bool IdentifyBox(CString* serial, CString* firmware) override;
    // The signal and input names after the frame's controls.
    void DoDataExchange(CDataExchange* pDX) override;
};
