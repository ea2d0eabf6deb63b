// CNerioRWConfigDlg: the Nerio "Device Setup" dialog, in which the user
// edits the device's own user configuration in place: the input box (from
// the list of attached boxes), the collector's name, the names and debounce
// times of the three inputs, the thresholds that make input 3 of the analog
// input, and the LC model and collector type. Only the "Palvo" LC model
// works with every collector type; the others offer "Fix" alone. The box
// list, Test, OK's checks and Cancel's restoring are the HID box frame's.
//
// Made by the module's factory for the station's configuration call and run
// modally on the window thread. New thresholds and filter times reach the
// input processing at the device's next configuration step.
#pragma once

#include "HIDBoxSetupDlg.h"

class CNerioRWConfig;

class CNerioRWConfigDlg : public CHIDBoxSetupDlg {
public:
    static constexpr LPCTSTR kSource = L"CNerioRWConfigDlg";
    static const HIDBoxSetupLayout kLayout;

    CNerioRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CNerioRWConfigDlg() override;

    CNerioRWConfig* GetNerioRWConfig() const;

    // The collector types the chosen LC model works with.
    void OnLCModelChange();

protected:
    CUSBHIDPipeConfig* GetHIDConfig() const override;
    CHIDInputSettings* GetInputSettings() const override;
    void FillLists() override;
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()

private:
    // The collector type list: all three types with `selected` chosen, or
    // "Fix" alone.
    void FillFCTypes(bool all, long selected);
    static void ExchangeListIndex(CDataExchange* pDX, int id, long& value);
};
