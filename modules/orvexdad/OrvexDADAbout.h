// COrvexDADAbout: the module's about box (CModuleAbout) with the OrvexDAD
// picture and texts; the factory makes one for each showing (window thread).
#pragma once

#include "ModuleAbout.h"

class COrvexDADAbout : public CModuleAbout {
public:
    COrvexDADAbout();
    ~COrvexDADAbout() override;
};
