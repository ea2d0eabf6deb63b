#include "SetupConnection.h"

#include "IpAddressText.h"
#include "SDKFunctions.h"

void DDXSetupConnection(CWnd* dialog, CDataExchange* pDX, const SetupConnectionIds& ids, CComboBox& comPorts,
                        LONG& interfaceIndex, CSerialPipeConfig& serial, CTCPPipeConfig& tcp, bool& badAddress) {
    DDX_CBIndex(pDX, ids.interfaceCombo, interfaceIndex);
    // The combo box shows the configured port once it is filled; the first
    // exchange runs before that, and reading the empty box back would lose
    // the port.
    if (pDX->m_bSaveAndValidate) serial.m_nPort = KvoGetSerialPortFromCombo(&comPorts);

    CString address = IpAddressText(tcp.GetAddress());
    DDX_Text(pDX, ids.ipAddress, address);
    DWORD parsed = tcp.GetAddress();
    if (ParseIpAddress(parsed, address)) {
        tcp.SetAddress(parsed);
    } else if (pDX->m_bSaveAndValidate) {
        // Keeping the previous address would send the user's instrument
        // settings elsewhere without a word; the caller says why.
        badAddress = true;
        pDX->PrepareEditCtrl(ids.ipAddress);
        pDX->Fail();
    }
    // Shown only: the instrument listens on one port.
    CString port;
    port.Format(L"%u", static_cast<unsigned>(tcp.GetPort()));
    dialog->SetDlgItemText(ids.port, port);
}

bool ShowSetupInterface(CWnd* dialog, const SetupConnectionIds& ids) {
    const bool lan = dialog->SendDlgItemMessage(ids.interfaceCombo, CB_GETCURSEL) == 1;
    for (int id : {ids.comLabel, ids.comPort}) KvoShowDlgItem(dialog, id, !lan, KVO_DLGITEM_MOVE_FOCUS);
    for (int id : {ids.ipLabel, ids.ipAddress, ids.portLabel, ids.port})
        KvoShowDlgItem(dialog, id, lan, KVO_DLGITEM_MOVE_FOCUS);
    KvoSetDlgItemState(dialog, ids.autoDetect, lan, KVO_DLGITEM_MOVE_FOCUS);
    return lan;
}
