// CNerioAbout: the module's about box (CModuleAbout) with the Nerio picture
// and texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CNerioAbout : public CModuleAbout {
public:
    CNerioAbout();
    ~CNerioAbout() override;
};
