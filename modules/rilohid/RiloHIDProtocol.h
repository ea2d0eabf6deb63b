// CRiloHIDProtocol: the device protocol of a RiloHID box. The box sends its
// input reports by itself and is never written to, so the protocol has no
// commands: every report reaches ParseReport as an unsolicited frame, which
// hands it to the device's input state (decoding, hysteresis, debounce, the
// edges to the station). Identification reads what the USB HID pipe learnt
// of the box when it opened it (product string, serial number, version).
//
// The device embeds one; the subdevice protocols and the setup dialog's
// test build one on the stack over the device. ParseReport runs on the
// runtime's receive thread, Connect and IdentifyDevice on the polling thread
// (or a window's for the test, a station thread for a fresh serial number).
#pragma once

#include "Protocol.h"

class CRiloHIDDevice;

class CRiloHIDProtocol : public CDeviceProtocol {
public:
    explicit CRiloHIDProtocol(CDevice* device);
    ~CRiloHIDProtocol() override;

    // One input report (`frame`, `length` bytes with the report-id byte):
    // false, and nothing changed, without a device (reported "pD"), for a
    // frame under 9 bytes or one that does not start with 0, 3.
    bool ParseReport(const BYTE* frame, int length);
    bool OnUnsolicitedFrame(int pipeIndex) override;

    // The box behind pipe 0: a USB HID pipe whose product is "RILOHID".
    // Each output is written only when given and only on success.
    virtual bool IdentifyDevice(CString* serial, CString* firmware);
    // The serial number into `config` (a CRiloHIDROConfig; the device's own
    // for null): "DemoSN" in demo mode, else the box's. False, nothing
    // changed, when the box cannot be identified or `config` is of another
    // class.
    bool FillROConfig(CROConfig* config);

    // After the pipes opened: outside demo mode the identity into `config`
    // (the device's own for null) and the next report only records levels.
    // True either way: a box the pipe opened is there.
    bool Connect(CROConfig* config) override;

private:
    CRiloHIDDevice* GetRiloDevice() const;
};
