// The base of the modules' detector subdevice protocols: the runtime's
// subdevice protocol with the detector view. The module supplies the
// subdevice operations (ISubDeviceProtocol), the detector operation
// (IDetectorProtocol) and TestFormat.
#pragma once

#include "Protocol.h"

class CDetectorProtocol : public CSubDeviceProtocol, public IDetectorProtocol {
public:
    explicit CDetectorProtocol(CSubDevice* subDevice);
    ~CDetectorProtocol() override;

    // Builds the module's command format over this protocol and answers
    // whether it could (a check of the module's format layer).
    virtual bool TestFormat(int argument) = 0;
    // Two requests the runtime may make of a detector channel; a channel
    // with nothing to do for them succeeds.
    virtual bool DetectorRequest1(int argument);
    virtual bool DetectorRequest2(int argument);
};
