// CGantuAbout: the module's about box (CModuleAbout) with the Gantu picture
// and texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CGantuAbout : public CModuleAbout {
public:
    CGantuAbout();
    ~CGantuAbout() override;
};
