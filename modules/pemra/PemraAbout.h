// CPemraAbout: the module's about box (CModuleAbout) with the Pemra picture
// and texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CPemraAbout : public CModuleAbout {
public:
    CPemraAbout();
    ~CPemraAbout() override;
};
