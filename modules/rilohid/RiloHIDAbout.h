// CRiloHIDAbout: the module's about box (CModuleAbout) with the RiloHID
// picture and texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CRiloHIDAbout : public CModuleAbout {
public:
    CRiloHIDAbout();
    ~CRiloHIDAbout() override;
};
