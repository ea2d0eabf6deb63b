// The base of the modules' spectral (PDA) subdevice protocols: a detector
// protocol with the PDA view, which carries no operation of its own.
#pragma once

#include "DetectorProtocol.h"

class CPDADetectorProtocol : public CDetectorProtocol, public IPDADetectorProtocol {
public:
    explicit CPDADetectorProtocol(CSubDevice* subDevice);
    ~CPDADetectorProtocol() override;
};
