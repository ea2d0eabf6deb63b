// CGantuApp: the Gantu module's application object, CModuleApp with the
// Gantu factory. The pump's exchanges are timed by the runtime's
// send-and-wait and its gradient by the runtime's runner, so the module
// starts no timer of its own.
#pragma once

#include "GantuFactory.h"
#include "ModuleApp.h"

class CGantuApp : public CModuleApp<CGantuFactory> {
public:
    CGantuApp();
};
