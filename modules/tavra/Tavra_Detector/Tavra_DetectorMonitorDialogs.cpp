#include "Tavra_DetectorMonitorDialogs.h"

#include "DevInfoDlg.h"
#include "DevLogDlg.h"
#include "TavraDevice.h"
#include "TavraDeviceReports.h"
#include "TavraProtocol.h"

// Each dialog reads through a protocol of its own, made for the dialog's
// life: the reading runs on the monitor's thread beside the device's own
// polling, which the runtime's send-and-wait keeps apart.
bool ShowTavraDeviceInfoDialog(CTavraDevice* device, CWnd* parent) {
    if (!device) return false;
    CTavraProtocol protocol(device);
    DeviceInfoReport report = CreateTavraInfoReport(device);
    CDevInfoDlg dialog;
    dialog.m_pParentWnd = parent;
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
    return true;
}

bool ShowTavraDeviceLogDialog(CTavraDevice* device, CWnd* parent) {
    if (!device) return false;
    CTavraProtocol protocol(device);
    DeviceLogReport report = CreateTavraLogReport(device);
    CDevLogDlg dialog;
    dialog.m_pParentWnd = parent;
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
    return true;
}
