// CUlvoAbout: the module's about box (CModuleAbout) with the Ulvo picture and
// texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CUlvoAbout : public CModuleAbout {
public:
    CUlvoAbout();
    ~CUlvoAbout() override;
};
