// CUbraAbout: the module's about box (CModuleAbout) with the Ubra picture
// and texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CUbraAbout : public CModuleAbout {
public:
    CUbraAbout();
    ~CUbraAbout() override;
};
