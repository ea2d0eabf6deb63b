// CQorRWConfigDlg: the Qor "Detector Setup" dialog, in which the user edits
// the device's own user configuration in place: the interface with the COM
// port or the IP address, the number of channels in use (within what the
// identified model has) and their names, the PDA options, the lamps at
// closing and the digital inputs on the serial line. It identifies the
// instrument over the edited connection (Test) and searches the LAN for
// Qor instruments (AutoDetect). Created by the factory, run modally on the
// window thread.
//
// Around each exchange of its own the dialog stops the device's
// communication, so that its temporary protocol has the pipe to itself, and
// starts it again afterwards when it had been running. The exchanges block
// the dialog for their time-outs.
#pragma once

#include <afxcmn.h>

#include "DetectorSetupConnection.h"
#include "HelpDlg.h"
#include "SDKDialogs.h"

class CQorDevice;
class CQorRWConfig;

class CQorRWConfigDlg : public CHelpDlg, public CRWConfigDlg {
public:
    // The serial baud rates the connection test tries, in this order.
    static constexpr LONG kProbeBaudRates[4] = {460800, 57600, 115200, 230400};
    // The instrument's data port and the families its LAN search accepts.
    static constexpr int kInstrumentPort = 10001;
    static constexpr const wchar_t* kSearchFilter = L"Qor|Pimo";

    CQorRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CQorRWConfigDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;

    CQorDevice* GetQorDevice() const;
    CQorRWConfig* GetQorRWConfig() const;

    // The connection test: identifies the instrument over the edited
    // connection, shows the result and limits the channels to the model's.
    void OnTest();
    // The LAN search for Qor instruments; a chosen instrument's address goes
    // into the address field, and one that took a connection is tested at
    // once.
    void OnAutoDetect();
    // How long the LAN search waits for replies per local address.
    void SetSearchReplyWindow(DWORD ms) { m_Connection.m_dwSearchWindowMs = ms; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void UpdateInterfaceControls();
    void UpdateChannelControls();
    void UpdateCheckDependentControls();
    void OnChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDestroy();

    // The count in the channel label (2 without the label).
    int GetChannelCount();
    void SetChannelCount(int count);

    CDetectorSetupConnection m_Connection;

    DECLARE_MESSAGE_MAP()

private:
    // OnTest: false when there is no device or the controls were refused.
    bool TestDevice();
    // The test proper, after reading the controls; communication starts
    // again afterwards when `restart`. False when the controls were refused
    // (the user has been told).
    bool TestConnection(bool restart);
    // Identification over the edited connection; serial: the baud rates in
    // turn. `baudRate` is the one that answered.
    bool Identify(CString* texts, LONG& baudRate);
    void ShowIdentity(const CString* texts, LONG baudRate);
    void RestartDevice(bool restart);
};
