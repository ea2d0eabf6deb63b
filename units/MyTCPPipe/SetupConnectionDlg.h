// CSetupConnectionDlg: what the setup dialogs of the instruments reached by
// LAN or a serial line do alike around their own controls. The dialog edits
// the device's own user configuration in place, under the device lock, and
// keeps a whole copy that Cancel puts back; the connection part (interface,
// COM port, address) is exchanged and shown by the interface chosen; an
// address that is no address is told and keeps the dialog open; OK is
// possible with a serial port to store or in demo mode.
//
// A module's setup dialog derives, exchanges its own controls after the
// base's, routes its interface combo box's change to
// UpdateInterfaceControls, and adds to OK through AfterControlsRead and
// BeforeConfirm. Made by the module's factory and run modally on the window
// thread.
#pragma once

#include <afxwin.h>

#include "HelpDlg.h"
#include "SDKDialogs.h"
#include "SetupConnection.h"

class CSetupConnectionDlg : public CHelpDlg, public CRWConfigDlg {
public:
    // `badAddressTextId`: the module's text for an address that is none.
    // `reportSource` and `okCheckLine` name the dialog in the report of an
    // OK without a configuration to edit (null and 0: this class and line).
    CSetupConnectionDlg(UINT templateId, CDevice* pDevice, CWnd* pParent, const SetupConnectionIds& ids,
                        UINT badAddressTextId, LPCTSTR reportSource = nullptr, int okCheckLine = 0);
    ~CSetupConnectionDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The interface box's two items (0: the serial line, 1: LAN) in the
    // module's texts.
    void FillInterfaces(UINT serialTextId, UINT lanTextId);
    // The computer's serial ports into the COM port box, the one of
    // `serial` selected.
    void FillSerialPorts(CSerialPipeConfig& serial);
    // The connection controls to and from the configuration's fields; the
    // caller holds the device lock.
    void DDXConnection(CDataExchange* pDX, long& interfaceIndex, CSerialPipeConfig& serial, CTCPPipeConfig& tcp);
    // The controls into the device's configuration; a refused address is
    // told to the user (after the lock is released).
    bool ReadControls();
    // The chosen interface's controls shown, OK enabled when it can be
    // stored.
    void UpdateInterfaceControls();
    void OnDestroy();
    // Controls read, AfterControlsRead, BeforeConfirm under the device lock,
    // the edit kept.
    void OnOK() override;
    // The kept copy back into the device.
    void OnCancel() override;
    // What a module does to the edited configuration as OK keeps it; the
    // device lock is held.
    virtual void BeforeConfirm() {}
    // What a module does on OK once the controls are read and before the
    // edit is kept, without the device lock (an exchange with the instrument).
    virtual void AfterControlsRead() {}

    CComboBox m_ComPortCombo;
    bool m_bSerialPorts = false;  // the computer has a serial port

    DECLARE_MESSAGE_MAP()

private:
    void CopyConfig(CRWConfig& to, const CRWConfig& from);

    SetupConnectionIds m_Ids;
    UINT m_nBadAddressTextId;
    LPCTSTR m_pszReportSource;
    int m_nOKCheckLine;
    bool m_bBadAddress = false;
};
