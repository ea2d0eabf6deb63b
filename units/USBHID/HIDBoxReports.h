// CHIDBoxReports: what a signal-box module tells the station of its box
// while the device communicates - the box lost (unplugged, or silent past
// the pipe's read time-out), the box back, and the first read of an open that
// was no whole report - as warnings of the device (codes 1045, 1046 and
// 1005), so that a gap in the box's inputs shows in the run's log. The texts
// are the module's: the lost and back texts take the box's serial number,
// the dropped text the serial number and the pipe's words for what came.
//
// A member of the module's device; WatchPipe (the connection made, polling
// thread) hands it to the pipe, which calls it on the receive thread.
#pragma once

#include "USBHIDPipe.h"

class CDevice;

class CHIDBoxReports : public IUSBHIDBoxWatcher {
public:
    // String ids of the module's texts.
    struct Texts {
        UINT lost = 0;
        UINT back = 0;
        UINT dropped = 0;
    };

    CHIDBoxReports(CDevice& device, const Texts& texts) : m_Device(device), m_Texts(texts) {}

    void OnBoxLost(const CString& serialNumber) override;
    void OnBoxBack(const CString& serialNumber) override;
    void OnReportDropped(const CString& serialNumber, const CString& what) override;
    // The USB HID pipe of the connection made now (the device's pipe 0)
    // tells this; any other pipe is left alone.
    void WatchPipe();

private:
    CDevice& m_Device;
    const Texts m_Texts;
};
