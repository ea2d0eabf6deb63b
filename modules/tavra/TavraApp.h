// CTavraApp: the Tavra module's application object, CModuleApp with the
// Tavra factory; the protocols' timer starts with it.
#pragma once

#include "ModuleApp.h"
#include "TavraFactory.h"

class CTavraApp : public CModuleApp<CTavraFactory> {
public:
    CTavraApp();
};
