// CUbraApp: the Ubra module's application object, CModuleApp with the Ubra
// factory. The pump's exchanges are timed by the runtime's send-and-wait and
// its gradient by the runtime's runner, so the module starts no timer of its
// own.
#pragma once

#include "ModuleApp.h"
#include "UbraFactory.h"

class CUbraApp : public CModuleApp<CUbraFactory> {
public:
    CUbraApp();
};
