// CDetectorSetupConnection: the connection page of the detector setup
// dialogs that stop the device's communication around their own exchanges
// with the instrument (the Tavra and Qor "Detector Setup"): the interface
// and serial-port lists, the address, which controls apply to the chosen
// interface, the serial line's baud-rate probe, the LAN search, and Cancel's
// restart over the connection restored. Each dialog keeps its own controls,
// texts, identification and result; it holds one of these and calls it from
// its handlers on the window thread.
#pragma once

#include <afxwin.h>

#include <functional>

#include "DevSearchList.h"
#include "SearchListDlg.h"
#include "SetupConnection.h"

class CDevice;

class CDetectorSetupConnection {
public:
    struct Texts {
        UINT serialInterface;  // the interface list's items
        UINT lanInterface;
        UINT badAddress;  // told when the address text is no address
    };

    CDetectorSetupConnection(CWnd& dialog, const SetupConnectionIds& ids, const Texts& texts);

    // OnInitDialog: the computer's serial ports (the configured one chosen;
    // none without a configuration) and the two interfaces listed.
    void Fill(const CSerialPipeConfig* serial);
    // DoDataExchange: the port list bound to its control (always), then,
    // under the device lock, the interface, port and address exchanged.
    void BindPorts(CDataExchange* pDX);
    void Exchange(CDataExchange* pDX, LONG& interfaceIndex, CSerialPipeConfig& serial, CTCPPipeConfig& tcp);
    // The controls into the configuration; a refused address is told (after
    // the device lock is released). False when refused.
    bool ReadControls();
    // Shows what applies to the chosen interface; a serial line needs a
    // port to be stored, demo mode needs none. Answers whether OK may store.
    bool UpdateInterfaceControls();
    // OnDestroy: the port list's entries released.
    void Release();

    // The device's communication stopped for the dialog's own exchange (so
    // that its temporary protocol has the pipe to itself); answers whether
    // it was running.
    bool StopDevice(CDevice& device);
    static void RestartDevice(CDevice& device, bool restart);
    // The serial line's rates tried in turn, each written into `serial`
    // under the device lock, until `identify` (over a pipe opened for it)
    // answers; a pipe that cannot be opened ends the trying. Nothing
    // answering keeps the rate that worked before rather than the last one
    // tried. `baudRate` is the one that answered.
    bool ProbeBaudRates(CDevice& device, CSerialPipeConfig& serial, const LONG* rates, size_t count,
                        const std::function<bool()>& identify, LONG& baudRate);
    // The LAN search (demo mode is the dialog's): the device disconnected,
    // the user chooses among the instruments found, the chosen address goes
    // into the address field and one that took a connection during the
    // search is tested at once (`test(wasRunning)`, which restarts the
    // device); otherwise communication starts again as it was.
    void AutoDetect(CDevice& device, CDevSearchList& list, LPCTSTR filter, int port, const SearchChoice& texts,
                    const std::function<void(bool)>& test);
    // Cancel, after the configuration is restored: communication that a test
    // restarted runs over the edited connection; it starts again over the
    // restored one.
    void RestartAfterCancel(CDevice& device);

    // How long the LAN search waits for replies per local address.
    DWORD m_dwSearchWindowMs = CDevSearchList::kReplyWindowMs;

private:
    CWnd& m_Dialog;
    SetupConnectionIds m_Ids;
    Texts m_Texts;
    CComboBox m_ComPortCombo;
    bool m_bSerialPorts = false;  // the computer has a serial port
    bool m_bBadAddress = false;
    // The dialog's own exchanges have stopped and restarted communication.
    bool m_bLinkUsed = false;
};
