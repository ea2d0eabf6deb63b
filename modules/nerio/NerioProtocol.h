// CNerioProtocol: the device protocol of a Nerio box. The module sends the
// box nothing: every input report the box sends is an unsolicited frame, and
// the handler hands it to the device, whose input state (the shared HID
// unit's CHIDInputSignals) decodes and debounces it; the inputs that changed
// go to the station's digital-input notification and, during a run, to the
// collector's recycle and fraction operations. The box is identified from
// the HID pipe (product "RILOHID", its serial number and version).
//
// The device embeds one (the runtime's device protocol); the factory makes
// more on request, and a subdevice protocol builds one on the stack to
// identify the box. OnUnsolicitedFrame runs on the receive thread, Connect
// and the stream hooks on the polling thread, IdentifyDevice on either or on
// a window's; the object keeps no state of its own beyond its received frame.
#pragma once

#include "Protocol.h"

class CNerioDevice;

class CNerioProtocol : public CDeviceProtocol {
public:
    explicit CNerioProtocol(CDevice* device);
    ~CNerioProtocol() override;

    // The received report into the device's input state: false (nothing
    // changed) for a frame that is no input report, and without a device
    // (reported).
    bool OnUnsolicitedFrame(int pipeIndex) override;
    // The identity into `config` (a CNerioROConfig; the device's own for
    // null): "DemoSN" in demo mode, else the box's serial number; LC model
    // and collector type from the user configuration. False, nothing
    // changed, when the box cannot be identified.
    bool FillROConfig(CROConfig* config);
    // The box behind the device's pipe: the pipe must be a USB HID pipe that
    // matched the product "RILOHID". Either output may be null.
    bool IdentifyDevice(CString* serialNumber, CString* firmware);

    // The runtime's connection step reads the identity.
    bool Connect(CROConfig* config) override { return FillROConfig(config); }
    // Once connected: the identity again, the next report only records the
    // levels (a box reopened after a gap must not show old levels as edges),
    // and the pipe tells the device when the box goes and comes back.
    bool OpenStream(int argument) override;
    bool CloseStream(int) override { return true; }
    // The box keeps no configuration: there is nothing to exchange. Only
    // demo mode answers success.
    bool ReadUserConfig(CRWConfig*) override;
    bool WriteUserConfig(CRWConfig*) override;

private:
    CNerioDevice* GetNerioDevice() const;
};
