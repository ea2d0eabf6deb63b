// CUlmarDADAbout: the module's about box (CModuleAbout) with the UlmarDAD
// picture and texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CUlmarDADAbout : public CModuleAbout {
public:
    CUlmarDADAbout();
    ~CUlmarDADAbout() override;
};
