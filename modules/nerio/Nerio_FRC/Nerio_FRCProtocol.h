// CNerio_FRCProtocol: the collector subdevice's protocol. The box is only
// listened to, so nothing is ever sent: connecting identifies the box and
// fills the read-only configuration, the method transfer moves the flow
// rate between the method and the subdevice, and the status poll makes the
// collector ready while reports come in, records the input-3 voltage as a
// signal sample and keeps the fraction-delay mark up while a run keeps the
// collector busy.
//
// Made by the module's factory, one per collector subdevice; the runtime
// owns it. The poll runs on the polling thread, the rest on the station's
// calling thread; it keeps nothing between calls.
#pragma once

#include "FRCSubDevice.h"

class CNerio_FRC;
class CNerioDevice;

class CNerio_FRCProtocol : public CFRCProtocol {
public:
    static constexpr long kNoPoll = 1;
    static constexpr long kPolled = 2;

    explicit CNerio_FRCProtocol(CSubDevice* subDevice) : CFRCProtocol(subDevice) {}

    // Connecting (and reconnecting): the box's identification into the
    // read-only configuration; a failure leaves state 0 and the
    // configuration's defaults.
    bool RefreshIdentification(bool master) override { return ConnectSubDevice(); }
    bool QueryReady(bool master) override { return ConnectSubDevice(); }
    bool ConnectSubDevice();
    // Nothing goes to the box: true in demo mode only.
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    // The subdevice's flow rate into the method.
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    // The method's flow rate into the subdevice.
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    bool SpareRequest1(int) override;
    bool SpareRequest2(int) override;
    long PollStatus(bool master, int reserved = 0) override;

private:
    CNerio_FRC* GetCollector() const;
    CNerioDevice* GetNerioDevice() const;
};
