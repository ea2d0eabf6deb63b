// CUlvoApp: the Ulvo module's application object, CModuleApp with the Ulvo
// factory. The module's exchanges are timed by the runtime's send-and-wait,
// so it starts no timer of its own.
#pragma once

#include "ModuleApp.h"
#include "UlvoFactory.h"

class CUlvoApp : public CModuleApp<CUlvoFactory> {
public:
    CUlvoApp();
};
