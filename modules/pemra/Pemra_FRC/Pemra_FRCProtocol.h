// CPemra_FRCProtocol: the collector subdevice's protocol. Its status poll
// reads the collector's status record into the device, feeds the subdevice
// state, reports new instrument errors and changed digital inputs to the
// station, keeps the collector under remote control and reports the end of
// the rack; its method read and send move the racks, settings, panel and
// I/O configuration and bring the collector to its first tube.
//
// Made by the module's factory, one per collector subdevice; the runtime
// owns it. The poll runs on the polling thread, the method read and send on
// the station's calling thread; each call builds its own device protocol
// and keeps nothing between calls (the device's send-and-wait orders the
// exchanges with the collection worker's).
#pragma once

#include "FRCSubDevice.h"

class CPemra_FRC;
class CPemra_FRCMethod;
class CPemraDevice;

class CPemra_FRCProtocol : public CFRCProtocol {
public:
    static constexpr long kNoPoll = 1;
    static constexpr long kPolled = 2;

    explicit CPemra_FRCProtocol(CSubDevice* subDevice) : CFRCProtocol(subDevice) {}

    long PollStatus(bool force, int reserved = 0) override;
    bool ReadMethodFromInstrument(bool force, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool force, CBasePoolMethod* method) override;
    // The instrument's settings into `method`; fields whose command failed
    // or was not made read 0. True when the whole chain was read.
    bool ReadMethod(bool force, CPemra_FRCMethod* method);
    // `method` to the instrument, then to its first tube; the first failing
    // step skips the rest of the writes and the move.
    bool SendMethod(bool force, CPemra_FRCMethod* method);

private:
    CPemra_FRC* GetCollector() const;
    CPemraDevice* GetPemraDevice() const;
    // The common guard: -1 go on, else the answer (0 false, 1 true).
    int Guard(bool force, bool methodTransfer) const;
};

