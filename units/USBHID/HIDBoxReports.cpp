/*
 * Turns the pipe's calls about its box into warnings of the device. Each handler loads its module
 * text and fills in the serial number, so the text's placeholders must fit the arguments passed.
 * WatchPipe registers this object with the pipe, which then makes those calls.
 */
#include "HIDBoxReports.h"

#include "Device.h"
#include "ModuleText.h"
#include "kvo/sdk/device_link.h"

using kvo::sdk::DeviceLink;

void CHIDBoxReports::OnBoxLost(const CString& serialNumber) {
    // A warning: the run goes on, and follows the box again once it is back.
    m_Device.ReportDeviceErrorF(DeviceLink::kWarningSeverity, DeviceLink::kCodeNoFrames,
                                LoadModuleText(m_Texts.lost), serialNumber.GetString());
}

void CHIDBoxReports::OnBoxBack(const CString& serialNumber) {
    m_Device.ReportDeviceErrorF(DeviceLink::kWarningSeverity, DeviceLink::kCodeRestored,
                                LoadModuleText(m_Texts.back), serialNumber.GetString());
}

void CHIDBoxReports::OnReportDropped(const CString& serialNumber, const CString& what) {
    m_Device.ReportDeviceErrorF(DeviceLink::kWarningSeverity, USBHID_ERROR_REPORT, LoadModuleText(m_Texts.dropped),
                                serialNumber.GetString(), what.GetString());
}

void CHIDBoxReports::WatchPipe() {
    CPipeProxy* proxy = m_Device.GetPipeProxy(0);
    // Without a proxy the cast is given null and yields null, so nothing is registered.
    if (auto* pipe = dynamic_cast<CUSBHIDPipe*>(proxy ? proxy->GetPipe() : nullptr)) pipe->SetBoxWatcher(this);
}
