#include "Tavra_DetectorMonitorDialogs.h"

#include "DevInfoDlg.h"
#include "DevLogDlg.h"
#include "TavraDevice.h"
#include "TavraDeviceReports.h"
#include "TavraProtocol.h"

namespace {

// The dialog reads through a protocol of its own, made for the dialog's
// life: the reading runs on the monitor's thread beside the device's own
// polling, which the runtime's send-and-wait keeps apart.
template <class Dialog, class Report>
bool ShowReportDialog(CTavraDevice* device, CWnd* parent, Report (*createReport)(CTavraDevice*)) {
    if (!device) return false;
    CTavraProtocol protocol(device);
    Report report = createReport(device);
    Dialog dialog;
    dialog.m_pParentWnd = parent;
    dialog.m_pReport = &report;
    dialog.m_pProtocol = &protocol;
    dialog.DoModal();
    return true;
}

}  // namespace

bool ShowTavraDeviceInfoDialog(CTavraDevice* device, CWnd* parent) {
    return ShowReportDialog<CDevInfoDlg>(device, parent, &CreateTavraInfoReport);
}

bool ShowTavraDeviceLogDialog(CTavraDevice* device, CWnd* parent) {
    return ShowReportDialog<CDevLogDlg>(device, parent, &CreateTavraLogReport);
}
