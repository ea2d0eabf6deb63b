// The common base of the runtime's kind protocols (pump, thermostat,
// auxiliary, fraction collector): the subdevice view's operations answer
// success without I/O, so that a module overrides only what its instrument
// does. PrepareRun needs a method.
#pragma once

#include "Protocol.h"

class KVO_API CKindProtocolBase : public CSubDeviceProtocol {
public:
    explicit CKindProtocolBase(CSubDevice* subDevice);
    ~CKindProtocolBase() override;

    bool RefreshIdentification(bool master) override;
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool QueryReady(bool master) override;
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    bool SpareRequest1(int argument) override;
    bool SpareRequest2(int argument) override;
};
