// CTavraAbout: the module's about box (CModuleAbout) with the Tavra picture
// and texts.
#pragma once

#include "ModuleAbout.h"

class CTavraAbout : public CModuleAbout {
public:
    CTavraAbout();
    ~CTavraAbout() override;
};
