// The connection part of a module's setup dialog: the interface combo box,
// the serial-port combo box, the LAN address and the port shown, and which
// of them apply to the chosen interface. Free functions over the dialog's
// controls, called on the window thread by the dialog that owns them.
#pragma once

#include <afxwin.h>

#include "DataClass.h"
#include "SerialPipeConfig.h"

// The ids of the dialog's connection controls.
struct SetupConnectionIds {
    int interfaceCombo, comLabel, comPort, ipLabel, ipAddress, portLabel, port, autoDetect;
};

// Exchanges the interface (item 1: LAN), the serial port chosen in
// `comPorts` (read back only: the first exchange runs before the box is
// filled), the LAN address and the port (shown only). An address text that
// is not one fails the exchange on reading and sets `badAddress`, keeping
// the address configured.
void DDXSetupConnection(CWnd* dialog, CDataExchange* pDX, const SetupConnectionIds& ids, CComboBox& comPorts,
                        LONG& interfaceIndex, CSerialPipeConfig& serial, CTCPPipeConfig& tcp, bool& badAddress);

// Shows the COM port controls for the serial line and the address controls
// for LAN, and enables the search for LAN only; answers whether LAN is
// chosen.
bool ShowSetupInterface(CWnd* dialog, const SetupConnectionIds& ids);
