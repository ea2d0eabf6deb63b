// CUlmarDADApp: the UlmarDAD module's application object, CModuleApp with the
// UlmarDAD factory, which lives as long as the module. The detector's
// exchanges are timed by the line layer's send-and-wait and its status by the
// runtime's poll, so the module starts no timer of its own.
#pragma once

#include "ModuleApp.h"
#include "UlmarDADFactory.h"

class CUlmarDADApp : public CModuleApp<CUlmarDADFactory> {
public:
    CUlmarDADApp();
};
