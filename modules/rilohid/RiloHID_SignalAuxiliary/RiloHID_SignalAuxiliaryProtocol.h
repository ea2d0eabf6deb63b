// CRiloHID_SignalAuxiliaryProtocol: what the runtime does with one RiloHID
// signal subdevice. The box is never asked anything: connecting identifies
// it from what its pipe read at open, and the status poll only looks at what
// the last report left in the device - the subdevice is ready exactly when a
// new report came since the previous poll, and the signal master samples the
// analog input then, so the signal runs at the poll's rate.
//
// Made by the factory, one per subdevice, owned by it. The poll and the
// connection run on the runtime's polling thread.
#pragma once

#include "AuxiliarySubDevice.h"

class CRiloHID_SignalAuxiliary;
class CRiloHIDDevice;

class CRiloHID_SignalAuxiliaryProtocol : public CAuxiliaryProtocol {
public:
    explicit CRiloHID_SignalAuxiliaryProtocol(CSubDevice* subDevice);
    ~CRiloHID_SignalAuxiliaryProtocol() override;

    // False for an inactive subdevice; true in demo mode. Otherwise the box
    // is identified and its serial number and firmware go to the device's
    // read-only configuration; a failure sets the state to 0 and empties
    // the serial number.
    bool ConnectSubDevice();
    bool RefreshIdentification(bool master) override { return ConnectSubDevice(); }
    // Requires a method and the subdevice ("pAMethod && GetSubDevice()");
    // the box takes none: the answer is the demo flag.
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    // The reconnection: connects again.
    bool QueryReady(bool master) override { return ConnectSubDevice(); }
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    bool SpareRequest1(int argument) override;
    bool SpareRequest2(int argument) override;
    // 1 for an inactive subdevice, else 2; see above.
    long PollStatus(bool master, int reserved = 0) override;

private:
    CRiloHID_SignalAuxiliary* GetSignal() const;
    CRiloHIDDevice* GetRiloDevice() const;
    bool IsActive() const;
    bool DemoFlag() const;
};
