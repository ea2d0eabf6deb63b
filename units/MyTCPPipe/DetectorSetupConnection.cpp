/*
 * Serves a setup dialog's connection page: it fills the lists, moves values between controls and
 * configuration, and takes the device's link for the dialog's own exchanges. ReadControls runs the
 * dialog's data exchange, where Exchange can mark a refused address in m_bBadAddress for the
 * message told afterwards. BindPorts must come before Fill, because the port list is filled
 * through its bound window. StopDevice and AutoDetect set m_bLinkUsed, and RestartAfterCancel
 * restarts a running device only when that flag is set.
 */
#include "DetectorSetupConnection.h"

#include "CtrlApp.h"
#include "Device.h"
#include "ModuleText.h"
#include "SDKFunctions.h"
#include "afxmt.h"

CDetectorSetupConnection::CDetectorSetupConnection(CWnd& dialog, const SetupConnectionIds& ids, const Texts& texts)
    : m_Dialog(dialog), m_Ids(ids), m_Texts(texts) {}

void CDetectorSetupConnection::Fill(const CSerialPipeConfig* serial) {
    if (serial) m_bSerialPorts = KvoFillSerialPortCombo(m_ComPortCombo.GetSafeHwnd(), *serial) > 0;
    m_Dialog.SendDlgItemMessage(m_Ids.interfaceCombo, CB_RESETCONTENT);
    for (UINT id : {m_Texts.serialInterface, m_Texts.lanInterface}) {
        const CString item = LoadModuleText(id);
        m_Dialog.SendDlgItemMessage(m_Ids.interfaceCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
    }
}

void CDetectorSetupConnection::BindPorts(CDataExchange* pDX) { DDX_Control(pDX, m_Ids.comPort, m_ComPortCombo); }

void CDetectorSetupConnection::Exchange(CDataExchange* pDX, LONG& interfaceIndex, CSerialPipeConfig& serial,
                                        CTCPPipeConfig& tcp) {
    DDXSetupConnection(&m_Dialog, pDX, m_Ids, m_ComPortCombo, interfaceIndex, serial, tcp, m_bBadAddress);
}

bool CDetectorSetupConnection::ReadControls() {
    // Cleared first, so that a failure of some other field does not bring up the message of an
    // earlier bad address.
    m_bBadAddress = false;
    if (m_Dialog.UpdateData(TRUE)) return true;
    if (m_bBadAddress) AfxMessageBox(LoadModuleText(m_Texts.badAddress), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CDetectorSetupConnection::UpdateInterfaceControls() {
    // ShowSetupInterface stands on the left of the || so that it runs even when a serial port is
    // known. Demo mode enables OK but leaves the returned answer as it is.
    const bool okAllowed = ShowSetupInterface(&m_Dialog, m_Ids) || m_bSerialPorts;
    KvoSetDlgItemState(&m_Dialog, IDOK, okAllowed || IsDemoMode(), KVO_DLGITEM_MOVE_FOCUS);
    return okAllowed;
}

void CDetectorSetupConnection::Release() { KvoReleaseSerialPortCombo(m_ComPortCombo.GetSafeHwnd()); }

bool CDetectorSetupConnection::StopDevice(CDevice& device) {
    // Read before the calls below, which stop the communication it reports on.
    const bool wasRunning = device.IsRunning();
    if (device.GetPipesCount() != 0) device.Disconnect();
    device.StopCommunication();
    m_bLinkUsed = true;
    return wasRunning;
}

void CDetectorSetupConnection::RestartDevice(CDevice& device, bool restart) {
    if (restart) device.StartCommunication(0);
}

// The lock is held while the rate is read or written, not while the pipe is opened or identify
// runs. With 9600 stored and 19200 and 38400 tried, an answer at 38400 leaves 38400 in serial; no
// answer, or a pipe that fails to open, puts 9600 back and leaves baudRate untouched.
bool CDetectorSetupConnection::ProbeBaudRates(CDevice& device, CSerialPipeConfig& serial, const LONG* rates,
                                              size_t count, const std::function<bool()>& identify, LONG& baudRate) {
    LONG previous;
    {
        CSingleLock lock(device.GetLock(), TRUE);
        previous = serial.m_nBaudRate;
    }
    for (size_t i = 0; i < count; ++i) {
        {
            CSingleLock lock(device.GetLock(), TRUE);
            serial.m_nBaudRate = rates[i];
        }
        if (!device.OpenPipe()) break;
        const bool found = identify();
        device.ClosePipe();
        if (found) {
            baudRate = rates[i];
            return true;
        }
    }
    CSingleLock lock(device.GetLock(), TRUE);
    serial.m_nBaudRate = previous;
    return false;
}

void CDetectorSetupConnection::AutoDetect(CDevice& device, CDevSearchList& list, LPCTSTR filter, int port,
                                          const SearchChoice& texts, const std::function<void(bool)>& test) {
    const bool wasRunning = device.IsRunning();
    device.Disconnect();
    m_bLinkUsed = true;
    list.SetReplyWindow(m_dwSearchWindowMs);
    CString address;
    const bool hasAddress = m_Dialog.GetDlgItem(m_Ids.ipAddress) != nullptr;
    if (hasAddress) m_Dialog.GetDlgItemText(m_Ids.ipAddress, address);
    CDevSearch chosen;
    if (!SearchAndChoose(&m_Dialog, list, filter, port, texts, hasAddress ? &address : nullptr, chosen)) {
        RestartDevice(device, wasRunning);
        return;
    }
    m_Dialog.SetDlgItemText(m_Ids.ipAddress, chosen.m_strAddress);
    // It took a connection on its data port during the search: identify it.
    if (chosen.m_nProbeResult == DEVSEARCH_ONLINE)
        test(wasRunning);
    else
        RestartDevice(device, wasRunning);
}

void CDetectorSetupConnection::RestartAfterCancel(CDevice& device) {
    if (m_bLinkUsed && device.IsRunning()) {
        device.Disconnect();
        device.StartCommunication(0);
    }
}
