// CTavraRWConfigDlg: the "Detector Setup" dialog, in which the user edits
// the device's own user configuration in place: the interface with the COM
// port or the IP address, the numbers and names of the channels, the PDA
// options. It identifies the instrument over the edited connection (Test),
// searches the LAN for instruments (AutoDetect) and reads and writes the
// owner's text the instrument keeps.
//
// Around each exchange of its own the dialog stops the device's
// communication, so that its temporary protocol has the pipe to itself, and
// starts it again afterwards when it had been running. The exchanges block
// the dialog for their time-outs.
#pragma once

#include <afxcmn.h>

#include "DetectorSetupConnection.h"
#include "HelpDlg.h"
#include "RWUserSpecDlg.h"
#include "SDKDialogs.h"

class CTavraDevice;
class CTavraRWConfig;

class CTavraRWConfigDlg : public CHelpDlg, public CRWConfigDlg {
public:
    // The serial baud rates the connection test tries, in this order.
    static constexpr LONG kProbeBaudRates[4] = {115200, 230400, 460800, 921600};
    // The instrument's data port and the family its LAN search accepts.
    static constexpr int kInstrumentPort = 10001;
    static constexpr const wchar_t* kSearchFilter = L"Pelko";
    // The module's build of the owner's-text editor.
    static const UserSpecDlgLayout kUserSpecLayout;

    CTavraRWConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CTavraRWConfigDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;

    CTavraDevice* GetTavraDevice() const;
    CTavraRWConfig* GetTavraRWConfig() const;

    // How long the LAN search waits for replies per local address.
    void SetSearchReplyWindow(DWORD ms) { m_Connection.m_dwSearchWindowMs = ms; }

    // The connection test: identifies the instrument over the edited
    // connection and shows the result in the result line.
    void OnTest();
    // The LAN search; a chosen instrument's address goes into the address
    // field, and one that took a connection is tested at once.
    void OnAutoDetect();
    // Reads the owner's text the instrument keeps, lets the user edit
    // it, and writes it back; refused while a lamp is on.
    void OnSetUserSpec();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void UpdateInterfaceControls();
    void UpdateChannelControls();
    void UpdateMathChannelControls();
    void UpdateCheckDependentControls();
    void OnChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult);
    void OnMathChannelsSpin(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDestroy();

    CDetectorSetupConnection m_Connection;

    DECLARE_MESSAGE_MAP()

private:
    // The test proper; communication starts again afterwards when
    // `restart`.
    void TestConnection(bool restart);
    void RestartDevice(bool restart);
    int LabelNumber(int id);
    // Steps the number in label `id` by one within low..high.
    void StepLabel(int id, const NMHDR* pNMHDR, int low, int high);
    void EnableNames(int firstId, int count, int used);
    void ShowMessage(UINT textId, const CString& caption);
};

// Sets the range and the position of the dialog's spin control `id`.
void SetSpinRange(CWnd* dialog, int id, int low, int high, int position);
